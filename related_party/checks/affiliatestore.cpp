#include "affiliatestore.h"

#include <QSqlQuery>
#include <QVariant>

namespace affiliate {

int storedSbbh(sqlsrv::SqlConnection &conn, int bbid, int nsrid, const QString &ssqr, const QString &sszr)
{
    QSqlQuery q = conn.exec(QStringLiteral("select sbbh from Zovo_2008glywbb where bbid = ? and ssnd = ? and nsrid = ?"
                                           " and v4 = ? and v5 = ?"),
                            {bbid, ssqr.left(4).toInt(), nsrid, ssqr, sszr});
    return q.next() ? q.value(0).toInt() : 0;
}

int nextSbbh(sqlsrv::SqlConnection &conn, int loginYear)
{
    try {
        QSqlQuery q = conn.exec(QStringLiteral("select max(sbbh) from Zovo_2008glywbb where ssnd < ?"), {loginYear});
        // max() over no rows is NULL, which counts as 0.
        return (q.next() ? q.value(0).toInt() : 0) + 1;
    } catch (const sqlsrv::DbError &) {
        // A number is only a label shared by the rows of a table; a failed
        // look-up must not stop the sheet from opening.
        return 1;
    }
}

} // namespace affiliate
