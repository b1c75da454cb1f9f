#include "booksave.h"

#include "dmsds.h"
#include "msgbox.h"
#include "sqlconnection.h"

namespace books {

bool saveInTransaction(const std::function<void(sqlsrv::SqlConnection &)> &work)
{
    sqlsrv::SqlConnection &c = *core::DMSds->Conn;
    try {
        c.beginTrans();
        work(c);
        c.commitTrans();
        return true;
    } catch (const std::exception &e) {
        if (c.inTransaction()) {
            try {
                c.rollbackTrans();
            } catch (const std::exception &) {
            }
        }
        const auto *db = dynamic_cast<const sqlsrv::DbError *>(&e);
        core::ShowMessageOK(QStringLiteral("保存失败：") + (db ? db->message() : QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace books
