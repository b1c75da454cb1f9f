#include "booksave.h"

#include "dmsds.h"
#include "msgbox.h"
#include "sqlconnection.h"
#include "transaction.h"

namespace books {

bool saveInTransaction(const std::function<void(sqlsrv::SqlConnection &)> &work)
{
    sqlsrv::SqlConnection &c = *core::DMSds->Conn;
    try {
        sqlsrv::runInTransaction(c, [&] { work(c); });
        return true;
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const sqlsrv::DbError *>(&e);
        core::ShowMessageOK(QStringLiteral("保存失败：") + (db ? db->message() : QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace books
