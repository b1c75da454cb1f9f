// Faults of a database for the tests: a backend of the tests' server that
// stops as a server stalled on its disk does (BackendStop), the wait for a
// backend to be gone (backendGone), and a table that refuses writes on
// either engine (refuseWrites, allowWrites). A server that stops answering
// or is down is serverlink.cpp's; the tests' server itself is testserver.cpp's.
#include "testkit.h"
#include "testkit_p.h"

#include "serveradmin.h"
#include "sqlconnection.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <signal.h>
#endif

namespace testkit {

BackendStop::BackendStop(const QString &which) : m_which(which)
{
    m_thread = std::thread([this] { watch(); });
}

BackendStop::~BackendStop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    resume();
}

QString BackendStop::problem() const
{
    QMutexLocker lock(&m_mutex);
    return m_problem;
}

void BackendStop::resume()
{
    const int pid = m_pid.load();
    if (pid != 0 && !m_resumed.exchange(true))
        ::kill(pid_t(pid), SIGCONT);
}

void BackendStop::watch()
{
    const QString name = QStringLiteral("taxdesk-backend-stop-%1").arg(quintptr(this));
    QSqlError error;
    if (!sqlsrv::openServerSession(name, detail::testAddress(), detail::testLogin(), QStringLiteral("postgres"), &error)) {
        QMutexLocker lock(&m_mutex);
        m_problem = error.text();
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        while (!m_stop) {
            if (!q.exec(m_which)) {
                QMutexLocker lock(&m_mutex);
                m_problem = q.lastError().text();
                break;
            }
            if (q.next() && q.value(0).toInt() > 0) {
                const int pid = q.value(0).toInt();
                if (::kill(pid_t(pid), SIGSTOP) != 0) {
                    QMutexLocker lock(&m_mutex);
                    m_problem = QStringLiteral("SIGSTOP to %1: %2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                m_pid = pid;
                break;
            }
            QThread::msleep(2);
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool backendGone(int pid, int withinMs)
{
    QElapsedTimer since;
    since.start();
    const QString name = QStringLiteral("taxdesk-backend-gone");
    bool gone = false;
    QSqlError error;
    if (!sqlsrv::openServerSession(name, detail::testAddress(), detail::testLogin(), QStringLiteral("postgres"), &error))
        return false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        while (!gone && since.elapsed() < withinMs) {
            q.prepare(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"));
            q.addBindValue(pid);
            gone = q.exec() && q.next() && q.value(0).toInt() == 0;
            if (!gone)
                QThread::msleep(50);
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return gone;
}

void refuseWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &event, const QString &table,
                  const QString &when, const QString &message, const QString &code)
{
    const QString quoted = QString(message).replace(QLatin1Char('\''), QLatin1String("''"));
    const QString condition = when.isEmpty() ? QString() : QStringLiteral(" when (%1)").arg(when);
    if (conn.onServer()) {
        // A server's trigger calls a function; there are no temporary triggers.
        const QString raise = code.isEmpty()
            ? QStringLiteral("raise exception '%1'").arg(QString(quoted).replace(QLatin1Char('%'), QLatin1String("%%")))
            : QStringLiteral("raise exception using message = '%1', errcode = '%2'").arg(quoted, code);
        conn.exec(QStringLiteral("create function %1_refuses() returns trigger language plpgsql as "
                                 "$refuse$ begin %2; end $refuse$")
                      .arg(name, raise));
        conn.exec(QStringLiteral("create trigger %1 before %2 on %3 for each row%4 execute function %1_refuses()")
                      .arg(name, event, table, condition));
        return;
    }
    conn.exec(QStringLiteral("create temp trigger %1 before %2 on %3%4 begin select raise(abort, '%5'); end")
                  .arg(name, event, table, condition, quoted));
}

void allowWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &table)
{
    if (conn.onServer()) {
        conn.exec(QStringLiteral("drop trigger if exists %1 on %2").arg(name, table));
        conn.exec(QStringLiteral("drop function if exists %1_refuses()").arg(name));
        return;
    }
    conn.exec(QStringLiteral("drop trigger if exists temp.%1").arg(name));
}

} // namespace testkit
