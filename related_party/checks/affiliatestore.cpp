#include "affiliatestore.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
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

QByteArray storedTableDigest(sqlsrv::SqlConnection &conn, int year, int nsrid, int bbid, const QString &investedKey)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Table 609 holds one sheet per invested enterprise: its header carries
    // the enterprise's number in v20, its lines in v29.
    const bool perEnterprise = bbid == 609;
    const struct {
        const char *table;
        const char *keyColumn;
    } parts[] = {{"Zovo_2008glywbb", "v20"}, {"Zovo_2008glywbbmx", "v29"}};
    for (const auto &part : parts) {
        QString sql = QStringLiteral("select * from %1 where nsrid = ? and ssnd = ? and bbid = ?").arg(QLatin1String(part.table));
        QVariantList params{nsrid, year, bbid};
        if (perEnterprise) {
            sql += QStringLiteral(" and %1 = ?").arg(QLatin1String(part.keyColumn));
            params << investedKey;
        }
        sql += QStringLiteral(" order by rowid");
        QSqlQuery q = conn.exec(sql, params);
        hash.addData(QByteArray(part.table));
        // The columns are listed once: a record is built anew at each asking.
        // A row's own number is no content: on a server it is a column of
        // its own, renumbered by every save that rewrites the rows.
        const QSqlRecord record = q.record();
        QList<int> columns;
        for (int i = 0; i < record.count(); ++i)
            if (record.fieldName(i).compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0)
                columns << i;
        while (q.next()) {
            hash.addData(QByteArrayView("\x1e"));
            for (const int i : std::as_const(columns)) {
                const QVariant v = q.value(i);
                // A NULL and an empty text differ; every value ends with a separator.
                hash.addData(v.isNull() ? QByteArrayView("\x00N", 2) : QByteArrayView(v.toString().toUtf8()));
                hash.addData(QByteArrayView("\x1f"));
            }
        }
    }
    return hash.result();
}

} // namespace affiliate
