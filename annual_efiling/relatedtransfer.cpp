#include "relatedtransfer.h"

#include "affiliatesummary.h"
#include "dberror.h"
#include "dmsds.h"
#include "filingdb.h"
#include "msgbox.h"
#include "relatedcodes.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace efiling {

namespace {

constexpr int kHeaderBatch = 100;
constexpr int kLineBatch = 1000;

QString textOf(const QSqlQuery &q, const QString &column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QString() : v.toString();
}

// Closes the filing layer's connection however the transfer ends.
struct LayerGuard {
    ~LayerGuard()
    {
        filingdb::FRollbackTrans();
        filingdb::FFree_Conn();
    }
};

} // namespace

bool RelatedPartyTransfer::SaveglywtoArray(int table, QVector<QStringList> &headers, QString *message) const
{
    headers = QVector<QStringList>(20);
    // Table 609 keeps one header per invested enterprise, in the order entered.
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from Zovo_2008glywbb where nsrid=? and ssnd=? and bbid=? "
                                                         "order by rowid"),
                                          {m_nsrid, m_year, table});
    int n = 0;
    while (q.next()) {
        if (++n > kHeaderBatch) {
            *message = QStringLiteral("关联业务往来报告表%1的表头超过%2行，不能网上申报！").arg(table).arg(kHeaderBatch);
            return false;
        }
        for (int c = 0; c < 20; ++c)
            headers[c] << textOf(q, QStringLiteral("v%1").arg(c + 1));
    }
    return true;
}

bool RelatedPartyTransfer::SaveglywmxtoArray(int table, QVector<QStringList> &lines, QString *message) const
{
    lines = QVector<QStringList>(19);
    QStringList columns{QStringLiteral("xh")};
    for (int c = 1; c <= 15; ++c)
        columns << QStringLiteral("v%1").arg(c);
    columns << QStringLiteral("v28") << QStringLiteral("v29") << QStringLiteral("v30");
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from Zovo_2008glywbbmx where nsrid=? and ssnd=? and bbid=? "
                                                         "order by xh, rowid"),
                                          {m_nsrid, m_year, table});
    int n = 0;
    while (q.next()) {
        if (++n > kLineBatch) {
            *message = QStringLiteral("关联业务往来报告表%1的明细超过%2行，不能网上申报！").arg(table).arg(kLineBatch);
            return false;
        }
        for (int c = 0; c < columns.size(); ++c)
            lines[c] << textOf(q, columns.at(c));
    }
    return true;
}

QString RelatedPartyTransfer::MakeGlywDzsb()
{
    const QString failed = QStringLiteral("1");
    try {
        if (filingdb::FGet_dzsb_path().isEmpty()) {
            core::ShowMessageOK(QStringLiteral("未找到电子申报路径！"));
            return failed;
        }
        QSqlQuery cover = core::DMSds->Conn->exec(
            QStringLiteral("select * from Zovo_2008glywbb where nsrid=? and ssnd=? and bbid=601 "), {m_nsrid, m_year});
        if (!cover.next()) {
            core::ShowMessageOK(QStringLiteral("无申报数据！"));
            return failed;
        }
        const QString own = textOf(cover, QStringLiteral("v1"));
        const QString start = textOf(cover, QStringLiteral("v4"));
        const QString end = textOf(cover, QStringLiteral("v5"));
        cover.finish();
        // The summary goes into the client as the tables it sums stand now.
        QString why;
        if (!affiliate::refreshSummary(*core::DMSds->Conn, m_year, m_nsrid, &why)) {
            core::ShowMessageOK(QStringLiteral("关联交易汇总表未能按购销表等各表更新，未写入电子申报系统：") + why);
            return failed;
        }
        // The client keeps the cells as the report stores them ("344 中国香港"),
        // but a cell without a valid code is refused here as in the file.
        const QString badCode = RelatedCodes().check(m_nsrid, m_year);
        if (!badCode.isEmpty()) {
            core::ShowMessageOK(badCode);
            return failed;
        }

        LayerGuard guard;
        QString status = filingdb::FInit_Conn();
        if (status != filingdb::kOk) {
            core::ShowMessageOK(status);
            return failed;
        }
        QString clientNumber, clientName;
        status = filingdb::FGet_Nsrxx(clientNumber, clientName);
        if (status != filingdb::kOk) {
            core::ShowMessageOK(status);
            return failed;
        }
        if (clientNumber != own) {
            core::ShowMessageOK(filingdb::taxpayerMismatch(own, clientNumber));
            return failed;
        }
        QString answer;
        filingdb::FCheckglywbb(start, end, answer);
        if (answer == QLatin1String("1")) {
            if (core::ShowMessageYESNO(QStringLiteral("关联企业往来报告表已录入，是否覆盖？"), 2) != 1)
                return filingdb::kDeclined;
        } else if (answer != QLatin1String("0")) {
            core::ShowMessageOK(answer);
            return failed;
        }
        // Every table, and the removal of the report entered before, in one
        // transaction: a table that fails leaves the client as it was.
        status = filingdb::FBeginTrans();
        if (status != filingdb::kOk) {
            core::ShowMessageOK(status);
            return failed;
        }
        if (!filingdb::DelGlywSb(start, end)) {
            core::ShowMessageOK(QStringLiteral("删除电子申报系统中已录入的关联企业往来报告表失败！"));
            return failed;
        }
        for (int table = 601; table <= 610; ++table) {
            QVector<QStringList> headers, lines;
            QString message;
            if (!SaveglywtoArray(table, headers, &message) || !SaveglywmxtoArray(table, lines, &message)) {
                core::ShowMessageOK(message);
                return failed;
            }
            QString result;
            filingdb::FMakeGlywSb(start, end, table, headers, lines, result);
            if (result != filingdb::kOk) {
                core::ShowMessageOK(result);
                return failed;
            }
        }
        status = filingdb::FCommitTrans();
        if (status != filingdb::kOk) {
            core::ShowMessageOK(status);
            return failed;
        }
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    return failed;
}

} // namespace efiling
