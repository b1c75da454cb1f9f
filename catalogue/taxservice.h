#pragma once
// The law list of a tax-service node: the active laws filed anywhere below it.

#include "sqlconnection.h"

#include <QString>
#include <vector>

namespace yeardb {

struct ServiceLaw {
    int id = 0;
    QString Bt;     // title
    QString zh;     // document number
    QString FWRQ;   // issue date, yyyy-MM-dd
    QString FWDW;   // issuing authority
};

// The active law items (lx 3, IsMx 1, YXBZ 1) in the subtree of node `id`
// (the node itself included), newest issue date first, then by id. Runs on
// the caller's connection; throws sqlsrv::DbError.
std::vector<ServiceLaw> get_ssfw(sqlsrv::SqlConnection &conn, int id);

} // namespace yeardb
