#pragma once
// Fixtures of the main window's and boards' tests: a package folder holding
// the real home boards and the probe packages, a firm in the year database,
// and the login state set as a login would.

#include "corekit.h"
#include "settingsstore.h"
#include "testkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace shelltest {

// Set when a step scheduled with when() never got its condition: the test
// closed whatever was modal and quit the event loop instead of hanging.
inline bool g_timedOut = false;

// Runs `step` once the condition holds, checking on every turn of the event loop.
inline void when(std::function<bool()> condition, std::function<void()> step, int budgetMs = 20000)
{
    auto *timer = new QTimer(qApp);
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [=]() {
        if (condition()) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            step();
        } else if (elapsed->elapsed() > budgetMs) {
            // Never hang a test: close whatever modal window is open.
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            QApplication::quit();
            g_timedOut = true;
        }
    });
    timer->start();
}

// The application's form of that name while it is shown.
inline core::TFrm_Sds_Base *visibleForm(const char *name)
{
    core::TFrm_Sds_Base *f = core::FindAppForm(QString::fromLatin1(name));
    return f && f->isVisible() ? f : nullptr;
}

// A package folder below the sandbox: the boards of the build, the probe
// packages of the tests, and a package without forms standing in for the
// filing packages that a re-login unloads.
inline QString makePackageFolder(const testkit::Sandbox &sb)
{
    const QString folder = sb.root() + QStringLiteral("/bpl");
    QDir().mkpath(folder);
    const QString built = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/bpl");
    for (const char *board : {"TaxHub", "TaxHub1", "TaxHub2", "TaxHub3", "TaxHub4", "TaxHub5"})
        QFile::link(built + QStringLiteral("/lib%1.so").arg(board), folder + QStringLiteral("/lib%1.so").arg(board));
    for (const char *filing : {"AnnualEfile", "QuarterPrepay"})
        QFile::link(qEnvironmentVariable("TAXDESK_TEST_PACKAGE_DIR") + QStringLiteral("/libProbePkgA.so"), folder + QStringLiteral("/lib%1.so").arg(filing));
    const QDir probes(qEnvironmentVariable("TAXDESK_PROBE_BPL"));
    for (const QFileInfo &fi : probes.entryInfoList(QDir::Files))
        QFile::link(fi.absoluteFilePath(), folder + QLatin1Char('/') + fi.fileName());
    return folder + QLatin1Char('/');
}

// The program's own package folder of the build and a private runtime
// folder (for the single-instance locks), as an installed program runs;
// answers the package folder it replaces.
inline QString useBuiltPackages(const testkit::Sandbox &sb)
{
    const QString saved = core::GVs_Bpl_Path;
    core::GVs_Bpl_Path = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/bpl/");
    const QString run = sb.root() + QStringLiteral("/run");
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return saved;
}

// Names the sandbox's server as the installation's server ("Data Source" in
// the settings), as an office does for its database server; "." otherwise.
inline void useSandboxServer(const testkit::Sandbox &sb)
{
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                  QStringLiteral("Data Source"), sb.server());
}

inline void exec(const QString &sql, const QVariantList &params = {})
{
    core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

inline void addFirm(int id, const QString &sbh, const QString &name, int standard)
{
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM) values (?,?,?,?)"),
         {id, sbh, name, standard});
    exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje) select ?, id, 0, 0 from ZOVO_DM_SWZB"), {id});
    exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid,nstz,sbb) values (?,1,1) "
                        "on conflict (nsrid) do update set nstz = 1, sbb = 1"),
         {id});
}

// The login state of an annual login (type 0) or a prepayment login of the
// second quarter (type 1) of `year`.
inline void logIn(int type, int year, int firm, const QString &sbh, int standard)
{
    core::GISsnd = year;
    core::GVs_NsrID = firm;
    core::GVs_NsrSbh = sbh;
    core::GVs_Sykjzk = standard;
    core::GVs_Isyj = type;
    core::GVs_Yj_nd = year;
    if (type != 0) {
        core::GVs_Yj_Jd = 2;
        core::GVs_Yj_SSQR = QString::number(year) + QStringLiteral("-04-01");
        core::GVs_Yj_SSZR = QString::number(year) + QStringLiteral("-06-30");
    }
    core::GVb_Dlpd = true;
}

// Unloads every package the loader holds (between tests).
inline void unloadAll()
{
    for (int i = 0; i < core::kBplSlots; ++i)
        if (!core::GVs_Bpllist[i].isEmpty())
            core::unLoad_bpl(core::GVs_Bpllist[i]);
}

// Clears what the probe forms recorded.
inline void clearProbes()
{
    for (const QByteArray &name : qApp->dynamicPropertyNames())
        if (name.startsWith("probe."))
            qApp->setProperty(name.constData(), QVariant());
}

} // namespace shelltest
