// The errors of a PostgreSQL server, told as the embedded engine's are: the
// cause from the SQLSTATE (the server's own words may be in another language),
// the sentence in Chinese, the server's words in the diagnostic log with the
// login kept out.

#include "servererrors_p.h"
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
// restarted, the network went).
bool connectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("08006")
        || code == QLatin1String("08003")
        || hasWords(error, {"server closed the connection", "no connection to the server", "connection to server was lost"});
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

bool databaseMissing(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("3D000")
        || (hasWords(error, {"database \""}) && hasWords(error, {"does not exist"}));
}

bool isServerError(const QSqlError &error)
{
    return error.driverText().startsWith(QLatin1String("QPSQL"));
}

DbProblem classifyServerError(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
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
        {QStringLiteral("57014"), DbProblem::Busy},            // query_canceled (statement_timeout)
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
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("28")))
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
                            const QStringList &secrets)
{
    const QString db = database.isEmpty() ? QStringLiteral("数据库") : QStringLiteral("数据库“%1”").arg(database);
    const QString host = server.isEmpty() ? QString() : QLatin1Char(' ') + server;
    QString text;
    if (error.nativeErrorCode() == QLatin1String("25P02"))   // in_failed_sql_transaction
        return QStringLiteral("事务已被中止，数据未保存");
    switch (classifyServerError(error)) {
    case DbProblem::Busy:
        text = busyText();
        break;
    case DbProblem::Full:
        text = QStringLiteral("数据库服务器%1的磁盘空间不足，数据没有写入数据库；数据库保持原样。请通知服务器管理员腾出磁盘空间后再试。")
                   .arg(host);
        break;
    case DbProblem::ReadOnly:
        text = QStringLiteral("%1不允许当前的数据库登录写入（只读连接，或该登录没有写入权限），数据没有保存。"
                              "请检查设置中的数据库登录及其在服务器上的权限。").arg(db);
        break;
    case DbProblem::Damaged:
        text = QStringLiteral("%1已损坏，无法读写。请从备份恢复该数据库。").arg(db);
        break;
    case DbProblem::CannotOpen:
        if (connectionLost(error))
            text = QStringLiteral("与数据库服务器%1的连接已中断，数据没有保存。请检查网络和服务器后重新登录。").arg(host);
        else if (databaseMissing(error))
            text = QStringLiteral("无法打开登录所请求的数据库“%1”：数据库不存在").arg(database);
        else if (loginRefused(error))
            text = QStringLiteral("数据库服务器%1拒绝了登录：数据库登录的用户名或密码不正确，或该登录不允许连接。"
                                  "请检查设置中的数据库登录。").arg(host);
        else
            text = QStringLiteral("无法连接数据库服务器%1：服务器没有响应或拒绝连接。"
                                  "请检查服务器名称、网络，以及服务器是否已启动。").arg(host);
        break;
    case DbProblem::MissingObject: {
        // The missing name helps whoever repairs the database.
        static const QRegularExpression named(QStringLiteral("(?:relation|column|function) \"?([^\"\\s(]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = named.match(error.databaseText());
        text = QStringLiteral("%1缺少所需的表或列%2（数据库已损坏、版本不符或不是本系统所用的数据库）。")
                   .arg(db, m.hasMatch() ? QStringLiteral(" %1 ").arg(m.captured(1)) : QString());
        break;
    }
    case DbProblem::DiskIo:
        text = QStringLiteral("数据库服务器%1读写磁盘时出错，数据没有保存。请通知服务器管理员。").arg(host);
        break;
    case DbProblem::Duplicate: {
        const QString key = duplicateKey(error);
        text = QStringLiteral("要保存的数据与%1中已有的数据重复%2，数据没有保存。")
                   .arg(db, key.isEmpty() ? QString() : QStringLiteral("（%1）").arg(key));
        break;
    }
    case DbProblem::NotADatabase:
    case DbProblem::Other:
        return scrubbed(SqlConnection::errorText(error), secrets).trimmed();
    }
    desk::logDiagnostic(QStringLiteral("database server error (%1%2, code %3): %4")
                            .arg(database.isEmpty() ? QStringLiteral("-") : database, host,
                                 error.nativeErrorCode(), scrubbed(wordsOf(error), secrets)));
    return text;
}

} // namespace sqlsrv
