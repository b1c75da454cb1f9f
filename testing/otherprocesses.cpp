// Other processes beside a test: another workstation saving into the same
// database, on a thread and connection of its own (OtherWorkstation) or as
// a program of its own (OtherProgram, otherWorkstationLogin), and the
// background children a started program may leave behind in each way of
// leaving their parent (backgroundChildren, liveProcesses). The databases
// they reach are the sandbox's (sandbox.cpp).
#include "testkit.h"
#include "testkit_p.h"

#include "dialect.h"
#include "serveradmin.h"
#include "sqlconnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#endif

namespace testkit {

QByteArray backgroundChildren(const QString &folder, const QStringList &ways, int lateAfterSeconds)
{
    const QByteArray f = QFile::encodeName(folder);
    QByteArray lines;
    QByteArray waits;
    for (int i = 0; i < ways.size(); ++i) {
        const QByteArray started = "'" + f + "/started." + QByteArray::number(i) + "'";
        const QByteArray body = "\"echo \\$\\$ >> '" + f + "/pids'; sleep " + QByteArray::number(lateAfterSeconds)
                                + " & echo \\$! >> '" + f + "/pids'; echo started > " + started + "; wait; echo late >> '" + f
                                + "/late'\"";
        const QString way = ways[i];
        if (way == QLatin1String("in its group"))
            lines += "sh -c " + body + " &\n";
        else if (way == QLatin1String("setsid"))
            lines += "setsid sh -c " + body + " &\n";
        else if (way == QLatin1String("setpgid"))
            lines += "perl -e 'setpgrp(0, 0) or exit 126; exec @ARGV or exit 127' sh -c " + body + " &\n";
        else if (way == QLatin1String("double fork"))
            lines += "( setsid sh -c " + body + " & )\n";
        else
            qFatal("backgroundChildren: no way %s", qPrintable(way));
        waits += "while [ ! -f " + started + " ]; do sleep 0.05; done\n";
    }
    return lines + waits;
}

int liveProcesses(const QString &pidFile)
{
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int listed = 0, live = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        ++listed;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && text.mid(close + 2, 1) != "Z")
            ++live;
    }
    return listed == 0 ? -1 : live;
}

#ifdef TESTKIT_HAS_CORE
struct OtherProgram::Private {
    QProcess process;
};

OtherProgram::OtherProgram(const Sandbox &sb, const QStringList &arguments) : d(std::make_unique<Private>())
{
    // The other program reaches the database as any workstation does: on
    // the server by its name, else in this sandbox's data folder.
    const QString server = onServer() ? sb.server() : sb.dataDir();
    d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    d->process.start(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--other-workstation"), server, core::DMSds->Conn->databaseName()}
                         + arguments);
    if (!d->process.waitForStarted()) {
        m_problem = QStringLiteral("the other workstation did not start: ") + d->process.errorString();
        return;
    }
    while (!d->process.canReadLine())
        if (!d->process.waitForReadyRead(60000)) {
            m_problem = QStringLiteral("the other workstation did not log in");
            return;
        }
    const QString said = QString::fromUtf8(d->process.readLine()).trimmed();
    if (said != QLatin1String("ready"))
        m_problem = QStringLiteral("the other workstation did not log in: ") + said;
}

OtherProgram::~OtherProgram()
{
    if (d->process.state() != QProcess::NotRunning) {
        d->process.kill();
        d->process.waitForFinished();
    }
}

void OtherProgram::go()
{
    d->process.write("go\n");
    d->process.waitForBytesWritten();
}

QStringList OtherProgram::finish(QString *problem)
{
    // An end the event loop has already seen (a save's progress window, a
    // wait for the write lock) leaves nothing to wait for: waitForFinished()
    // then answers false at once, which is no time-out.
    if (d->process.state() != QProcess::NotRunning && !d->process.waitForFinished(120000)
        && d->process.state() != QProcess::NotRunning) {
        *problem = QStringLiteral("the other workstation did not finish");
        return {};
    }
    if (d->process.exitStatus() != QProcess::NormalExit || d->process.exitCode() != 0) {
        *problem = QStringLiteral("the other workstation ended with %1").arg(d->process.exitCode());
        return {};
    }
    return QString::fromUtf8(d->process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool otherWorkstationLogin(const QStringList &args)
{
    QTextStream out(stdout);
    core::Init_DB(core::Get_ConnStr(args.value(0), args.value(1)));
    QString msg;
    core::Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        out << "cannot log in: " << msg << Qt::endl;
        return false;
    }
    out << "ready" << Qt::endl;
    QTextStream in(stdin);
    return in.readLine() == QLatin1String("go");
}
#endif

#ifdef TESTKIT_HAS_CORE
void OtherWorkstation::run()
{
    const QString name = QStringLiteral("other-workstation-%1").arg(quintptr(this));
    if (onServer()) {
        QSqlError error;
        if (sqlsrv::openServerSession(name, detail::testAddress(), detail::testLogin(),
                                      QFileInfo(m_file).completeBaseName(), &error)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            q.exec(QStringLiteral("set lock_timeout = 10000"));
            for (const QString &begin : sqlsrv::Dialect::server().beginWriteStatements())
                q.exec(begin);
            const bool ran = q.exec(m_statement);   // the server commits no transaction it aborted
            locked.release();
            msleep(m_hold);
            committed = q.exec(QStringLiteral("commit")) && ran;
            q = QSqlQuery();
            db.close();
        } else {
            locked.release();
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("begin immediate"));
            q.exec(m_statement);
            locked.release();
            msleep(m_hold);
            committed = q.exec(QStringLiteral("commit"));
        } else {
            locked.release();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
#endif

} // namespace testkit
