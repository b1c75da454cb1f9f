#include "taxservice.h"

#include <QSqlQuery>
#include <QVariant>

namespace yeardb {

std::vector<ServiceLaw> get_ssfw(sqlsrv::SqlConnection &conn, int id)
{
    // The walk stops at nodes already met, so a cycle in the parent links
    // cannot make it run forever.
    QSqlQuery q = conn.exec(
        QStringLiteral("with recursive below(id) as (select ? union "
                       "select s.id from ZOVO_SSFW s join below b on s.parentid = b.id) "
                       "select s.id, s.BT, s.ZH, s.FWRQ, s.FWDW from ZOVO_SSFW s join below b on b.id = s.id "
                       "where s.lx = 3 and s.IsMx = 1 and s.YXBZ = 1 order by s.FWRQ desc, s.id"),
        {id});
    std::vector<ServiceLaw> out;
    while (q.next()) {
        ServiceLaw law;
        law.id = q.value(0).toInt();
        law.Bt = q.value(1).toString();
        law.zh = q.value(2).toString();
        law.FWRQ = q.value(3).toString();
        law.FWDW = q.value(4).toString();
        out.push_back(law);
    }
    return out;
}

} // namespace yeardb
