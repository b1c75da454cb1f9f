// The errors of a PostgreSQL server, told as the embedded engine's are: the
// cause from the SQLSTATE (the server's own words may be in another language),
// the sentence in Chinese, the server's words in the diagnostic log with the
// login kept out.

#include "servererrors_p.h"
#include "serversession_p.h"
#include "sqlconnection.h"

#include "diagnostics.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>

namespace sqlsrv {

namespace {

QString wordsOf(const QSqlError &error)
{
    return (error.databaseText() + QLatin1Char(' ') + error.driverText()).trimmed();
}

bool hasWords(const QSqlError &error, std::initializer_list<const char *> words)
{
    const QString t = wordsOf(error).toLower();
    for (const char *w : words)
        if (t.contains(QLatin1String(w)))
            return true;
    return false;
}

// The connection to the server was lost under an open session (the server
// restarted, the network went, the server stopped answering and the
// connection's keepalives or user timeout gave it up). Not a connection
// that could not be made at all.
bool connectionLost(const QSqlError &error)
{
    if (error.type() == QSqlError::ConnectionError)
        return false;
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("08006")
        || code == QLatin1String("08003")
        || hasWords(error, {"server closed the connection", "no connection to the server", "connection to server was lost",
                            "could not receive data from server", "could not send data to server",
                            "ssl syscall error", "ssl connection has been closed", "terminating connection"});
}

// The server's own first line, without its severity and the code the driver appends.
QString primaryMessage(const QSqlError &error)
{
    QString line = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression severity(QStringLiteral("^(?:ERROR|FATAL|PANIC):\\s+"));
    line.remove(severity);
    const QString code = error.nativeErrorCode();
    if (!code.isEmpty() && line.endsWith(QLatin1Char('(') + code + QLatin1Char(')')))
        line.chop(code.size() + 2);
    return line.trimmed();
}

// A cause of no recognised kind, by its SQLSTATE: what went wrong and what to do.
struct Cause {
    QString what;
    QString advice;
};

Cause causeOf(const QSqlError &error)
{
    const QString checkInput = QStringLiteral("请检查输入的数据；数据无误时，请把错误代码告知技术支持。");
    const QString support = QStringLiteral("请把错误代码告知技术支持。");
    const QString admin = QStringLiteral("请通知数据库服务器的管理员。");
    const QString later = QStringLiteral("请稍后再试；一再出现时，请通知数据库服务器的管理员。");
    const QString code = error.nativeErrorCode();
    static const QHash<QString, QString> exact{
        {QStringLiteral("22012"), QStringLiteral("计算中出现了除以零")},
        {QStringLiteral("22P02"), QStringLiteral("某个值的格式与数据库要求的类型不符")},
        {QStringLiteral("22003"), QStringLiteral("某个数值超出了数据库允许的范围")},
        {QStringLiteral("22001"), QStringLiteral("某段文字超出了数据库允许的长度")},
        {QStringLiteral("22007"), QStringLiteral("某个日期或时间的格式不对")},
        {QStringLiteral("22008"), QStringLiteral("某个日期或时间超出了允许的范围")},
        {QStringLiteral("23502"), QStringLiteral("缺少必须填写的数据")},
        {QStringLiteral("23503"), QStringLiteral("所引用的数据不存在，或仍被其他数据引用")},
        {QStringLiteral("23514"), QStringLiteral("数据不符合数据库的检查条件")},
    };
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return {*it, checkInput};
    if (code == QLatin1String("P0001")) {
        // A rule of the database refusing with words of its own, written for
        // the person (as the embedded engine's rules give theirs).
        const QString said = primaryMessage(error);
        return {said.isEmpty() ? QStringLiteral("数据库的规则拒绝了这项操作")
                               : QStringLiteral("数据库的规则拒绝了这项操作：“%1”").arg(said),
                checkInput};
    }
    const QString kind = code.left(2);
    if (kind == QLatin1String("22"))
        return {QStringLiteral("数据库不接受其中的某个值"), checkInput};
    if (kind == QLatin1String("23"))
        return {QStringLiteral("数据违反了数据库的完整性规则"), checkInput};
    if (kind == QLatin1String("42"))
        return {QStringLiteral("程序的数据库语句与这个数据库不符（数据库的版本不符，或程序有误）"), support};
    if (kind == QLatin1String("0A"))
        return {QStringLiteral("数据库服务器不支持所需的功能（服务器的版本不符）"), admin};
    if (kind == QLatin1String("53"))
        return {QStringLiteral("数据库服务器的资源（内存、连接数等）不足"), later};
    if (kind == QLatin1String("54"))
        return {QStringLiteral("超出了数据库服务器的限制"), support};
    if (kind == QLatin1String("55") || kind == QLatin1String("40"))
        return {QStringLiteral("所需的数据暂时被其他操作占用"), later};
    if (kind == QLatin1String("57"))
        return {QStringLiteral("数据库服务器中止了这项操作"), later};
    if (kind == QLatin1String("58") || kind == QLatin1String("XX"))
        return {QStringLiteral("数据库服务器出现了系统错误"), admin};
    if (kind == QLatin1String("P0"))
        return {QStringLiteral("数据库中的程序出错"), support};
    return {QStringLiteral("数据库服务器报告了错误"), support};
}

bool loginRefused(const QSqlError &error)
{
    return error.nativeErrorCode().startsWith(QLatin1String("28"))
        || hasWords(error, {"password authentication failed", "no pg_hba.conf entry", "authentication failed",
                            "no password supplied", "role \"", "permission denied for database"});
}

QString scrubbed(QString text, const QStringList &secrets)
{
    for (const QString &s : secrets)
        if (!s.isEmpty())
            text.replace(s, QStringLiteral("***"));
    return text;
}

} // namespace

QString firstWords(const QString &sql, int count)
{
    static const QRegularExpression lead(QStringLiteral(R"(^(?:\s+|--[^\n]*\n?|/\*.*?\*/|\()*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = lead.match(sql);
    const QString rest = sql.mid(m.hasMatch() ? m.capturedLength() : 0);
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z_]+)"));
    QStringList words;
    for (auto it = word.globalMatch(rest); it.hasNext() && words.size() < count;)
        words << it.next().captured().toLower();
    return words.join(QLatin1Char(' '));
}

Activity activityOf(const QString &sql)
{
    const QString first = firstWords(sql, 1);
    static const QStringList reading{QStringLiteral("select"), QStringLiteral("values"), QStringLiteral("table"),
                                     QStringLiteral("show")};
    static const QStringList saving{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                    QStringLiteral("merge"), QStringLiteral("copy"), QStringLiteral("commit"),
                                    QStringLiteral("end"), QStringLiteral("release")};
    static const QStringList restructuring{QStringLiteral("create"), QStringLiteral("alter"), QStringLiteral("drop"),
                                           QStringLiteral("truncate"), QStringLiteral("comment"),
                                           QStringLiteral("grant"), QStringLiteral("revoke")};
    if (first == QLatin1String("with")) {
        static const QRegularExpression dml(QStringLiteral(R"(\b(insert|update|delete)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        return dml.match(sql).hasMatch() ? Activity::Saving : Activity::Reading;
    }
    if (reading.contains(first))
        return Activity::Reading;
    if (saving.contains(first))
        return Activity::Saving;
    if (restructuring.contains(first))
        return Activity::Restructuring;
    return Activity::Other;
}

bool databaseMissing(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("3D000")
        || (hasWords(error, {"database \""}) && hasWords(error, {"does not exist"}));
}

bool isServerError(const QSqlError &error)
{
    return error.driverText().startsWith(QLatin1String("QPSQL"));
}

DbProblem classifyServerError(const QSqlError &error, const QString &statement)
{
    // A wait the program ended: stopped (the statement cancelled, the
    // session goes on), or given up with the connection.
    if (isWaitStopped(error))
        return DbProblem::Other;
    if (isNoAnswer(error))
        return DbProblem::CannotOpen;
    const QString code = error.nativeErrorCode();
    // A login that may not read the tables: nothing was being written.
    if (code == QLatin1String("42501") && !statement.isEmpty() && activityOf(statement) == Activity::Reading)
        return DbProblem::NoReadAccess;
    if (code.isEmpty()) {
        // The driver's own failures carry no SQLSTATE: connecting, and a
        // connection lost.
        if (error.type() == QSqlError::ConnectionError || connectionLost(error))
            return DbProblem::CannotOpen;
        return DbProblem::Other;
    }
    static const QHash<QString, DbProblem> exact{
        {QStringLiteral("55P03"), DbProblem::Busy},            // lock_not_available (lock_timeout)
        {QStringLiteral("40001"), DbProblem::Busy},            // serialization_failure
        {QStringLiteral("40P01"), DbProblem::Busy},            // deadlock_detected
        {QStringLiteral("53100"), DbProblem::Full},            // disk_full
        {QStringLiteral("25006"), DbProblem::ReadOnly},        // read_only_sql_transaction
        {QStringLiteral("42501"), DbProblem::ReadOnly},        // insufficient_privilege
        {QStringLiteral("XX001"), DbProblem::Damaged},         // data_corrupted
        {QStringLiteral("XX002"), DbProblem::Damaged},         // index_corrupted
        {QStringLiteral("3D000"), DbProblem::CannotOpen},      // invalid_catalog_name
        {QStringLiteral("57P01"), DbProblem::CannotOpen},      // admin_shutdown
        {QStringLiteral("57P02"), DbProblem::CannotOpen},      // crash_shutdown
        {QStringLiteral("57P03"), DbProblem::CannotOpen},      // cannot_connect_now
        {QStringLiteral("42P01"), DbProblem::MissingObject},   // undefined_table
        {QStringLiteral("42703"), DbProblem::MissingObject},   // undefined_column
        {QStringLiteral("42883"), DbProblem::MissingObject},   // undefined_function
        {QStringLiteral("58030"), DbProblem::DiskIo},          // io_error
        {QStringLiteral("23505"), DbProblem::Duplicate},       // unique_violation
    };
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return *it;
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("28"))
        || code == QLatin1String("25P03"))   // idle_in_transaction_session_timeout: the session ended
        return DbProblem::CannotOpen;   // connection_exception, invalid_authorization_specification
    return DbProblem::Other;
}

QString duplicateKey(const QSqlError &error)
{
    if (classifyError(error) != DbProblem::Duplicate)
        return QString();
    const QString words = wordsOf(error);
    if (isServerError(error)) {
        // DETAIL:  Key (nsrid, swzbid)=(7, 101) already exists.
        static const QRegularExpression key(QStringLiteral("Key \\(([^)]*)\\)="));
        const QRegularExpressionMatch m = key.match(words);
        if (m.hasMatch())
            return m.captured(1).trimmed();
        static const QRegularExpression constraint(QStringLiteral("constraint \"([^\"]+)\""));
        const QRegularExpressionMatch c = constraint.match(words);
        return c.hasMatch() ? c.captured(1) : QString();
    }
    // UNIQUE constraint failed: ZOVO_DJ_NSRXX.NSRSBH, ZOVO_DJ_NSRXX.NSRMC
    static const QRegularExpression failed(QStringLiteral("constraint failed: ([^\\r\\n(]+)"));
    const QRegularExpressionMatch m = failed.match(error.databaseText());
    if (!m.hasMatch())
        return QString();
    QStringList columns;
    for (const QString &part : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns << part.trimmed().section(QLatin1Char('.'), -1);
    return columns.join(QStringLiteral(", "));
}

QString describeServerError(const QSqlError &error, const QString &database, const QString &server,
                            const QStringList &secrets, const QString &statement)
{
    const QString db = database.isEmpty() ? QStringLiteral("数据库") : QStringLiteral("数据库“%1”").arg(database);
    const QString host = server.isEmpty() ? QString() : QLatin1Char(' ') + server;
    const QString sqlState = error.nativeErrorCode();
    // Every message of a kind the program knows carries the error's code, as
    // those of other kinds do: whoever helps the office finds it by that.
    const QString code = sqlState.isEmpty() ? QString() : QStringLiteral("（错误代码 %1）").arg(sqlState);
    const Activity activity = statement.isEmpty() ? Activity::Other : activityOf(statement);
    // The table a refusal names, for whoever grants the rights.
    const auto refusedTable = [&error] {
        static const QRegularExpression object(QStringLiteral("permission denied for (?:table|relation|view|sequence) "
                                                              "\"?([^\"\\s(]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = object.match(error.databaseText());
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString text;
    if (sqlState == QLatin1String("25P02"))   // in_failed_sql_transaction
        return QStringLiteral("事务已被中止，数据未保存");
    // What the work that met the error leaves behind, by what it did.
    const QString outcome = activity == Activity::Saving          ? QStringLiteral("数据没有保存。")
                            : activity == Activity::Restructuring ? QStringLiteral("数据库没有改变。")
                                                                  : QString();
    if (isWaitStopped(error))
        return QStringLiteral("已停止等待数据库服务器%1的答复，服务器上的这项操作已经取消。%2"
                              "请稍后再试；服务器一再迟迟不答复时，请通知数据库服务器的管理员。")
            .arg(host, outcome);
    if (isNoAnswer(error)) {
        static const QRegularExpression seconds(QStringLiteral("in (\\d+) s"));
        const QRegularExpressionMatch m = seconds.match(error.databaseText());
        const QString waited = QStringLiteral("数据库服务器%1在%2秒内没有答复（服务器停止了响应，或它的磁盘出了问题），"
                                              "程序已停止等待，并断开了与服务器的连接。")
                                   .arg(host, m.hasMatch() ? m.captured(1) : QStringLiteral("60"));
        desk::logDiagnostic(QStringLiteral("database server %1 (%2): %3").arg(server, database, error.databaseText()));
        if (activity == Activity::Saving && !isNoAnswerToCommit(error))
            return waited + QStringLiteral("数据没有保存。请检查服务器后重新登录；一再出现时，请通知数据库服务器的管理员。");
        if (isNoAnswerToCommit(error))
            return waited + QStringLiteral("保存的最后一步（提交）已经发给服务器，但服务器没有确认：数据可能已经保存，"
                                           "也可能没有保存。请在服务器恢复正常后重新登录，核对刚才保存的数据；"
                                           "一再出现时，请通知数据库服务器的管理员。");
        // A database made, removed or renamed runs outside any transaction:
        // what the server did with it is not known.
        const bool wholeDatabase = firstWords(statement, 2).endsWith(QLatin1String(" database"));
        return waited + (wholeDatabase ? QString() : outcome)
            + QStringLiteral("请检查服务器后重新登录；一再出现时，请通知数据库服务器的管理员。");
    }
    if (sqlState == QLatin1String("55P03")) {
        // A lock some other session holds (an upgrade or a change of the
        // structure from another workstation, a backup, the server's
        // administrator): not a save of another workstation, whose write
        // lock is waited for on its own (busyText).
        desk::logDiagnostic(QStringLiteral("database server error (%1%2, code 55P03): %3")
                                .arg(database.isEmpty() ? QStringLiteral("-") : database, host, scrubbed(wordsOf(error), secrets)));
        return QStringLiteral("%1中所需的数据正被数据库服务器%2上的另一个会话锁定（另一工作站正在升级或备份这个数据库、"
                              "修改它的结构，或者服务器的管理员正在维护），等到了等待时限仍未释放。%3"
                              "请稍后再试；一再出现时，请通知数据库服务器的管理员（错误代码 55P03）。")
            .arg(db, host, outcome);
    }
    if (sqlState == QLatin1String("25P03")) {
        desk::logDiagnostic(QStringLiteral("database server error (%1%2, code 25P03): %3")
                                .arg(database.isEmpty() ? QStringLiteral("-") : database, host, scrubbed(wordsOf(error), secrets)));
        return QStringLiteral("数据库服务器%1结束了这个连接：一项保存在中途停了%2秒以上没有继续，服务器已撤销它，数据没有保存。"
                              "请重新登录后再试（错误代码 25P03）。")
            .arg(host)
            .arg(kIdleInTransactionMs / 1000);
    }
    if (sqlState == QLatin1String("57014")) {
        // query_canceled: the server's statement_timeout (or a cancel), not
        // another workstation's lock.
        const bool timedOut = hasWords(error, {"statement timeout"});
        text = timedOut
            ? QStringLiteral("数据库服务器%1没有在它允许的时间内完成这项操作（服务器设置的语句超时 statement_timeout），"
                             "操作已被取消%2。%3请数据库服务器的管理员为本系统的数据库登录取消或延长 statement_timeout 的设置。")
                  .arg(host, code, outcome)
            : QStringLiteral("数据库服务器%1取消了这项操作%2。%3请稍后再试；一再出现时，请通知数据库服务器的管理员。")
                  .arg(host, code, outcome);
        desk::logDiagnostic(QStringLiteral("database server error (%1%2, code %3): %4")
                                .arg(database.isEmpty() ? QStringLiteral("-") : database, host, sqlState,
                                     scrubbed(wordsOf(error), secrets)));
        return text;
    }
    switch (classifyServerError(error, statement)) {
    case DbProblem::Busy:
        text = QStringLiteral("另一工作站正在保存数据，数据库暂时被占用%1。请稍后再试。").arg(code);
        break;
    case DbProblem::Full:
        text = QStringLiteral("数据库服务器%1的磁盘空间不足，数据没有写入数据库；数据库保持原样%2。请通知服务器管理员腾出磁盘空间后再试。")
                   .arg(host, code);
        break;
    case DbProblem::ReadOnly: {
        // Told wherever a write is refused: at the login's own preparing of
        // the firm's rows, on opening a form, on saving. What the person can
        // still do is said, not that something of theirs was lost.
        const QString table = refusedTable();
        if (sqlState == QLatin1String("25006"))   // read_only_sql_transaction
            text = QStringLiteral("%1只允许当前的数据库登录只读连接（只读事务 default_transaction_read_only），"
                                  "只能查看，不能保存修改%2。需要修改数据时，请数据库服务器的管理员取消该数据库或该登录的只读设置。")
                       .arg(db, code);
        else if (activity == Activity::Restructuring)
            text = QStringLiteral("%1不允许当前的数据库登录修改数据库的结构%2（升级年度数据库要由其各表的所有者进行），"
                                  "数据库没有改变%3。请用建立该数据库的数据库登录（DbUser）登录，"
                                  "或请数据库服务器的管理员把该数据库及其各表的所有者改为本系统的数据库登录。")
                       .arg(db, table.isEmpty() ? QString() : QStringLiteral("（表 %1）").arg(table), code);
        else
            text = QStringLiteral("%1不允许当前的数据库登录写入%2（该登录没有写入权限），只能查看，不能保存修改%3。"
                                  "需要修改数据时，请检查设置中的数据库登录（DbUser），"
                                  "或请数据库服务器的管理员为它授予读写本系统各表的权限。")
                       .arg(db, table.isEmpty() ? QString() : QStringLiteral("表 %1").arg(table), code);
        break;
    }
    case DbProblem::NoReadAccess: {
        const QString table = refusedTable();
        text = QStringLiteral("%1不允许当前的数据库登录读取%2（该登录没有读取权限，错误代码 %3）。"
                              "请检查设置中的数据库登录（DbUser），或请数据库服务器的管理员为它授予读写本系统各表的权限。")
                   .arg(db, !table.isEmpty() ? QStringLiteral("表 %1").arg(table) : QStringLiteral("其中的数据"),
                        sqlState);
        break;
    }
    case DbProblem::Damaged:
        text = QStringLiteral("%1已损坏，无法读写%2。请从备份恢复该数据库。").arg(db, code);
        break;
    case DbProblem::CannotOpen:
        if (connectionLost(error))
            text = QStringLiteral("与数据库服务器%1的连接已中断，数据没有保存%2。请检查网络和服务器后重新登录。").arg(host, code);
        else if (databaseMissing(error))
            text = QStringLiteral("无法打开登录所请求的数据库“%1”：数据库不存在%2").arg(database, code);
        else if (loginRefused(error))
            text = QStringLiteral("数据库服务器%1拒绝了登录：数据库登录的用户名或密码不正确，或该登录不允许连接%2。"
                                  "请检查设置中的数据库登录。").arg(host, code);
        else
            text = QStringLiteral("无法连接数据库服务器%1：服务器没有响应或拒绝连接%2。"
                                  "请检查服务器名称、网络，以及服务器是否已启动。").arg(host, code);
        break;
    case DbProblem::MissingObject: {
        // The missing name helps whoever repairs the database.
        static const QRegularExpression named(QStringLiteral("(?:relation|column|function) \"?([^\"\\s(]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = named.match(error.databaseText());
        text = QStringLiteral("%1缺少所需的表或列%2（数据库已损坏、版本不符或不是本系统所用的数据库）%3。")
                   .arg(db, m.hasMatch() ? QStringLiteral(" %1 ").arg(m.captured(1)) : QString(), code);
        break;
    }
    case DbProblem::DiskIo:
        text = QStringLiteral("数据库服务器%1读写磁盘时出错，数据没有保存%2。请通知服务器管理员。").arg(host, code);
        break;
    case DbProblem::Duplicate: {
        const QString key = duplicateKey(error);
        text = QStringLiteral("要保存的数据与%1中已有的数据重复%2，数据没有保存%3。")
                   .arg(db, key.isEmpty() ? QString() : QStringLiteral("（%1）").arg(key), code);
        break;
    }
    case DbProblem::NotADatabase:
    case DbProblem::Other: {
        // What was being done, what went wrong and what to do, with the
        // error's code; the driver's words (English, several lines) are for
        // the log.
        const QString doing = activity == Activity::Reading   ? QStringLiteral("读取数据")
                              : activity == Activity::Saving  ? QStringLiteral("保存数据")
                              : activity == Activity::Restructuring ? QStringLiteral("修改数据库的结构")
                                                                    : QStringLiteral("处理数据");
        const Cause cause = causeOf(error);
        text = QStringLiteral("数据库服务器%1在%2时报告了错误：%3（错误代码 %4）。%5%6详细情况已记入程序日志。")
                   .arg(host, doing, scrubbed(cause.what, secrets), sqlState.isEmpty() ? QStringLiteral("无") : sqlState,
                        outcome, cause.advice);
        break;
    }
    }
    desk::logDiagnostic(QStringLiteral("database server error (%1%2, code %3): %4")
                            .arg(database.isEmpty() ? QStringLiteral("-") : database, host,
                                 error.nativeErrorCode(), scrubbed(wordsOf(error), secrets)));
    return text;
}

} // namespace sqlsrv
