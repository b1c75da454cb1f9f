#pragma once
// One write of the accounting-data forms: its statements run in one
// transaction on Conn; on any failure it is rolled back and the user is told
// "保存失败：" and why. True once committed.

#include <functional>

namespace sqlsrv {
class SqlConnection;
}

namespace books {

bool saveInTransaction(const std::function<void(sqlsrv::SqlConnection &)> &work);

} // namespace books
