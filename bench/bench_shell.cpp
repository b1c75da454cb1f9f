// The shell on a year database holding the catalogue and 300 firms (10,000
// for an accounting firm's year: `bench_shell 10000`), each firm with the
// indicator values and stored return lines a full settlement leaves (a few
// hundred MB at 10,000 firms): the login dialog shown with its firm list
// (the first time in the run, again with the file unchanged, after the
// program's own write and after another program's write), the login commit
// (a prepayment login, which runs no settlement calculation, and an annual
// login with it) and the switch between the main window's tabs. With
// TAXDESK_SLOW_DISK set (see slowdisk.h) the syncs of each login commit are
// counted. Goals: the dialog shown under 100 ms; at most one commit per login.
// Start-up to the login window (splash included) is timed in fresh
// processes of this program, as a person starts the program.
//
// The first write after start-up, each in a fresh process, OK pressed as soon
// as the login window lists its firms, with the file in the system's cache
// and out of it, the cases taking turns round after round (and the machine's
// load read before each run): the login up to the main window shown, of a
// firm logged in before (it writes nothing), of a firm another workstation
// has just added with this program (its first login writes its rows and its
// calculation), and of a firm added by another program (which leaves the file
// to be checked whole before the first write); and closing the annual return
// opened from the main window as soon as it shows, up to its calculation
// written. The longest the event loop went without turning is given beside
// each: for a login from the click on 确定 until the main window is idle (the
// module packages' checks in the background ended), for the return from its
// close on; "longest gap after OK" sums the logins up. Goals: under 300 ms
// warm, 1 s cold, no gap over 100 ms.
//
// The grown database is kept in the temporary folder between runs
// (taxdesk-bench-shell/), keyed by the firms, the catalogue and the schema.
//
//   bench_shell [firms] [rounds]

#include "boardkit.h"
#include "corekit.h"
#include "filecheck.h"
#include "firstlogin.h"
#include "progress.h"
#include "login.h"
#include "mainwindow.h"
#include "scriptedmessages.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "slowdisk.h"
#include "yeardb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace core;

namespace {

struct Figures {
    QVector<double> ms;
    void add(double v) { ms.append(v); }
    void print(const char *what) const
    {
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        double sum = 0;
        for (double v : s)
            sum += v;
        std::printf("%-40s n=%-4d min %8.2f ms  mean %8.2f ms  median %8.2f ms  max %8.2f ms\n", what, int(s.size()),
                    s.isEmpty() ? 0.0 : s.first(), s.isEmpty() ? 0.0 : sum / s.size(), s.isEmpty() ? 0.0 : s[s.size() / 2],
                    s.isEmpty() ? 0.0 : s.last());
    }
};

QVector<long long> g_syncsPerLogin;
QVector<long long> g_commitsPerLogin;
Figures g_shownAfterWrite;

// Stored return lines per firm: with the indicator values the file holds
// about 38 kB per firm, as a year database after a full settlement.
const int kReturnLines = 235;

// One login commit of `firm` (its position in the list) for a business type;
// the time of OK alone. The dialog's showing, which follows the previous
// login's writes, is timed too.
double commit(int type, const QString &year, const QString &firm)
{
    QElapsedTimer shownIn;
    shownIn.start();
    auto *login = new shell::TFrmSdsLogin();
    login->show();
    QApplication::processEvents();
    g_shownAfterWrite.add(shownIn.nsecsElapsed() / 1e6);
    login->cxYwlx->setCurrentIndex(type);
    login->cxNd->setCurrentIndex(login->cxNd->findText(year));
    login->cxNsr->setCurrentIndex(login->cxNsr->findText(firm));
    const long long syncs = slowdisk::syncs();
    const long long commits = slowdisk::commits();
    QElapsedTimer t;
    t.start();
    login->okClicked();
    const double ms = t.nsecsElapsed() / 1e6;
    g_syncsPerLogin.append(slowdisk::syncs() - syncs);
    g_commitsPerLogin.append(slowdisk::commits() - commits);
    if (!GVb_Dlpd || login->result() != QDialog::Accepted)
        std::fprintf(stderr, "login of %s refused\n", qPrintable(firm));
    freeForm(login);
    return ms;
}

// The dialog shown once, timed.
double showLogin(int firms)
{
    QElapsedTimer t;
    t.start();
    auto *login = new shell::TFrmSdsLogin();
    login->show();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (login->firms().size() != firms)
        std::fprintf(stderr, "the login lists %d firms\n", int(login->firms().size()));
    freeForm(login);
    return ms;
}

// Runs one statement on the year database as another program (another
// workstation) does.
bool otherProgram(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

// A firm added by another workstation: the newest, so the login preselects it.
bool firmAddedElsewhere(const QString &file, int id)
{
    return otherProgram(file, QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl) "
                                             "values (%1, '91110000%2', '新增企业%1有限公司', 1, 25)")
                                  .arg(id)
                                  .arg(id, 10, 10, QLatin1Char('0')));
}

// A change made by another program (another workstation) on the year database.
bool foreignWrite(const QString &file, int round)
{
    return otherProgram(file, QStringLiteral("update ZOVO_DJ_NSRXX set CYRS = %1 where NSRID = 1").arg(round));
}

// Fills the year database with `firms` firms (every one but the last logged
// in before, with its indicator values, fact rows and a stored return).
void fill(Connection *c, int firms)
{
    c->beginTrans();
    for (int id = 1; id <= firms; ++id)
        c->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl) values (?,?,?,?,25)"),
                {id, QStringLiteral("91110000%1").arg(id, 10, 10, QLatin1Char('0')), QStringLiteral("测试企业%1有限公司").arg(id),
                 1 + id % 2});
    c->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje,tzje,tjje) select f.NSRID, s.id, "
                           "((s.id * 7919 + f.NSRID * 104729) % 100000000) / 100.0, "
                           "((s.id * 6007 + f.NSRID * 1297) % 100000000) / 100.0, "
                           "((s.id * 31 + f.NSRID) % 1000) * 12.5, ((s.id * 17 + f.NSRID) % 700) * 3.25 "
                           "from ZOVO_DJ_NSRXX f, ZOVO_DM_SWZB s where f.NSRID < ?"),
            {firms});
    c->exec(QStringLiteral("insert into ZOVO_DJ_SSZB(nsrid,id,Valu) select f.NSRID, s.id, s.VALU from ZOVO_DJ_NSRXX f, "
                           "ZOVO_DM_SSZBMX s where f.NSRID < ?"),
            {firms});
    c->exec(QStringLiteral("insert into ZOVO_2008NSSBBMX(NSRID,SSND,BBID,SBBH,BBLX,XH,V1,V2,V3,V4,V5,V6,V7,V8) "
                           "with recursive line(x) as (select 1 union all select x + 1 from line where x < ?) "
                           "select f.NSRID, 2009, 1 + x / 40, f.NSRID, '511', x % 40, printf('%d', x), "
                           "printf('%.2f', (x * 7919 + f.NSRID) % 10000000 / 100.0), "
                           "printf('%.2f', (x * 6007 + f.NSRID) % 10000000 / 100.0), "
                           "printf('%.2f', (x * 104729 + f.NSRID) % 10000000 / 100.0), "
                           "printf('%.2f', (x * 1297 + f.NSRID) % 1000000 / 100.0), "
                           "printf('%.2f', (x * 31 + f.NSRID) % 1000000 / 100.0), "
                           "printf('%.2f', (x * 17 + f.NSRID) % 100000 / 100.0), '0.00' "
                           "from ZOVO_DJ_NSRXX f, line where f.NSRID < ?"),
            {kReturnLines, firms});
    c->commitTrans();
}

// The program started as a person starts it, on the settings (and so the data
// folder) in TAXDESK_SETTINGS: the time from the process's start until the
// login window shows its firm list; the login is then cancelled.
int startUpOnly(int argc, char **argv, const QElapsedTimer &sinceStart)
{
    QApplication app(argc, argv);
    double ms = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *login = qobject_cast<shell::TFrmSdsLogin *>(FindAppComponent(QStringLiteral("FrmSdsLogin")));
        if (ms < 0 && login && login->isVisible()) {
            ms = sinceStart.nsecsElapsed() / 1e6;
            if (login->firms().isEmpty())
                std::fprintf(stderr, "the login lists no firm\n");
            login->reject();
        }
    });
    poll.start();
    shell::runTaxDesk(app);
    std::printf("%.2f\n", ms);
    return ms < 0 ? 1 : 0;
}

// The machine's load over the last minute, as uptime tells it.
double loadNow()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 0).toDouble() : -1;
}

// Takes the file's pages out of the system's cache, as after a restart of
// the machine: what the next reader needs comes from the disk.
bool evictFromCache(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Pages still to be written cannot be dropped.
    ::fdatasync(fd);
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

// Reads the whole file, so that it is in the system's cache.
void warmCache(const QString &file)
{
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

// A run of this program in a fresh process (`mode` is --start-up,
// --first-login or --close-return): the figures it prints, empty when it failed.
QList<double> freshProcess(const QString &settingsFile, const QString &mode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAXDESK_SETTINGS"), settingsFile);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {mode});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the %s run failed (%s, exit code %d): %s\n", qPrintable(mode),
                     p.state() != QProcess::NotRunning ? "still running after 120 s"
                     : p.exitStatus() == QProcess::CrashExit ? "crashed" : "ended",
                     p.exitCode(), p.readAllStandardError().constData());
        return {};
    }
    QList<double> figures;
    for (const QString &f : QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' ')))
        figures << f.toDouble();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--start-up") == 0)
        return startUpOnly(argc, argv, sinceStart);
    if (argc > 1 && (qstrcmp(argv[1], "--first-login") == 0 || qstrcmp(argv[1], "--close-return") == 0)) {
        QApplication app(argc, argv);
        return benchfirstlogin::run(app, qstrcmp(argv[1], "--close-return") == 0);
    }
    QApplication app(argc, argv);
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());

    QTemporaryDir dir;
    qputenv("TAXDESK_SETTINGS", (dir.path() + QStringLiteral("/settings.ini")).toUtf8());
    settings::SettingsStore::resetDefault();
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                  QStringLiteral("DataFolder"), dir.path());
    // The grown database of an earlier run with the same catalogue, schema
    // and firms is copied in; else it is built and kept for the next run.
    const QString catalogue = yeardb::defaultCatalogueDir();
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QStringLiteral("%1|%2|%3|%4").arg(yeardb::catalogueStamp(catalogue)).arg(yeardb::kSchemaVersion)
                                     .arg(firms).arg(kReturnLines).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    const QString cacheDir = QDir::tempPath() + QStringLiteral("/taxdesk-bench-shell");
    const QString cached = cacheDir + QStringLiteral("/KOVA_ZOVO2009-%1-%2.db").arg(firms).arg(key);
    const QString file = dir.path() + QStringLiteral("/KOVA_ZOVO2009.db");
    const bool reuse = QFileInfo::exists(cached) && QFile::copy(cached, file);
    QString error;
    if (!reuse && !yeardb::buildYearDatabase(catalogue, dir.path(), 2009, true, &error)) {
        std::fprintf(stderr, "cannot build the year database: %s\n", qPrintable(error));
        return 1;
    }
    shell::fixFormats();
    shell::registerShellForms();
    desk::ScriptedMessages boxes;
    boxes.allowAny(1);

    Init_DB(Get_ConnStr(QStringLiteral("."), QStringLiteral("KOVA_ZOVO2009")));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    Connection *c = DMSds->Conn;
    if (!reuse) {
        fill(c, firms);
        DisConn_DB();
        QDir().mkpath(cacheDir);
        for (const QString &old : QDir(cacheDir).entryList({QStringLiteral("KOVA_ZOVO2009-%1-*.db").arg(firms)}, QDir::Files))
            QFile::remove(cacheDir + QLatin1Char('/') + old);
        if (!QFile::copy(file, cached + QStringLiteral(".part")) || !QFile::rename(cached + QStringLiteral(".part"), cached))
            QFile::remove(cached + QStringLiteral(".part"));
        Check_DB_Conn(msg);
    }
    std::printf("year database: %s, %.1f MB\n", reuse ? "copied from the last run" : "built",
                QFileInfo(file).size() / 1048576.0);
    std::printf("year database: %d firms, %d indicator values, %d link rows\n", firms,
                Get_Str_Value(c, QStringLiteral("ZOVO_SWZBVALUE"), QStringLiteral("count(*)"), QString()).toInt(),
                Get_Str_Value(c, QStringLiteral("ZOVO_DM_MainFormCon1"), QStringLiteral("count(*)"), QString()).toInt());

    // Start-up, each in a process of its own: what the year database's size
    // adds to it shows beside the figure at 300 firms.
    Figures startUps;
    for (int i = 0; i < 5; ++i)
        startUps.add(freshProcess(QString::fromLocal8Bit(qgetenv("TAXDESK_SETTINGS")), QStringLiteral("--start-up")).value(0, -1));

    // The dialog as the user first sees it: firm list filled, first firm
    // chosen; the first time in the run, then with the file unchanged.
    Figures shownFirst, shown, shownForeign;
    for (int i = 0; i <= rounds; ++i)
        (i == 0 ? shownFirst : shown).add(showLogin(firms));

    Figures prepay, annual, fresh;
    fresh.add(commit(1, QStringLiteral("2010"), QStringLiteral("测试企业%1有限公司").arg(firms)));
    for (int i = 0; i < rounds; ++i)
        prepay.add(commit(1, QStringLiteral("2010"), QStringLiteral("测试企业%1有限公司").arg(1 + i * 7 % firms)));
    for (int i = 0; i < rounds; ++i)
        annual.add(commit(0, QStringLiteral("2009"), QStringLiteral("测试企业%1有限公司").arg(1 + i * 11 % firms)));
    // The newest firm's settlement computed once (not timed): the firm the
    // first logins of the runs below find preselected has been logged in before.
    commit(0, QStringLiteral("2009"), QStringLiteral("测试企业%1有限公司").arg(firms));
    // After another program changed the file.
    for (int i = 0; i < qMin(rounds, 5); ++i) {
        if (!foreignWrite(file, i + 1))
            std::fprintf(stderr, "the other program's write failed\n");
        shownForeign.add(showLogin(firms));
    }
    startUps.print("start-up to the login window (1 s splash)");
    shownFirst.print("login dialog shown, first in the run");
    shown.print("login dialog shown again");
    // The first showing in commit() follows the showings above, not a write.
    if (!g_shownAfterWrite.ms.isEmpty())
        g_shownAfterWrite.ms.removeFirst();
    g_shownAfterWrite.print("login dialog shown after a login's write");
    shownForeign.print("login dialog shown after another's write");
    fresh.print("login commit, first login of a firm");
    prepay.print("login commit, prepayment");
    annual.print("login commit, annual (with calculation)");
    if (slowdisk::active()) {
        // The first login, then the prepayment logins, then the annual ones.
        auto syncLine = [](const char *what, int from, int count) {
            long long sum = 0, most = 0, commits = 0, mostCommits = 0;
            for (int i = from; i < from + count && i < g_syncsPerLogin.size(); ++i) {
                sum += g_syncsPerLogin[i];
                most = qMax(most, g_syncsPerLogin[i]);
                commits += g_commitsPerLogin[i];
                mostCommits = qMax(mostCommits, g_commitsPerLogin[i]);
            }
            std::printf("%-34s per login: commits mean %.1f max %lld, syncs mean %.1f max %lld\n", what,
                        count ? double(commits) / count : 0.0, mostCommits, count ? double(sum) / count : 0.0, most);
        };
        syncLine("login commit, first login of a firm", 0, 1);
        syncLine("login commit, prepayment", 1, rounds);
        syncLine("login commit, annual (with calculation)", 1 + rounds, rounds);
    }

    // The main window on an annual login; each switch frees the last board.
    auto *w = new shell::TFrm_QyTaxHub();
    w->show();
    QApplication::processEvents();
    Figures toBoard, toDashboard;
    for (int r = 0; r < rounds; ++r)
        for (int k = 2; k <= 7; ++k) {
            QElapsedTimer t;
            t.start();
            w->switchTab(w->tabLabel(k));
            QApplication::processEvents();
            toBoard.add(t.nsecsElapsed() / 1e6);
            t.restart();
            w->switchTab(w->tabLabel(1));
            QApplication::processEvents();
            toDashboard.add(t.nsecsElapsed() / 1e6);
        }
    toBoard.print("tab switch to a board");
    toDashboard.print("tab switch to the dashboard");
    if (!boxes.problems().isEmpty() || boxes.shown().size() > 0)
        for (const QString &t : boxes.texts())
            std::fprintf(stderr, "box: %s\n", qPrintable(t));
    freeForm(w);
    shutdownDataModule();

    // The first write of a run, each in a fresh process; the cases take turns.
    const QString settingsFile = QString::fromLocal8Bit(qgetenv("TAXDESK_SETTINGS"));
    struct Case {
        const char *name;
        const char *mode;
        int added;   // 0: a firm logged in before; 1: added with this program; 2: by another program
        bool cold;
        Figures ms, gap, load;
    };
    std::vector<Case> cases;
    for (bool cold : {false, true}) {
        cases.push_back({cold ? "login, firm logged in before, cold" : "login, firm logged in before, warm", "--first-login", 0, cold, {}, {}, {}});
        cases.push_back({cold ? "login, firm added at another desk, cold" : "login, firm added at another desk, warm", "--first-login", 1, cold, {}, {}, {}});
        cases.push_back({cold ? "closing the return, cold" : "closing the return, warm", "--close-return", 0, cold, {}, {}, {}});
        cases.push_back({cold ? "login, firm added by another program, cold" : "login, firm added by another program, warm", "--first-login", 2, cold, {}, {}, {}});
    }
    int nextFirm = firms + 1;
    const int freshRounds = qMax(1, qMin(rounds, 7));
    for (int round = 0; round < freshRounds; ++round) {
        for (Case &k : cases) {
            if (k.added == 1) {
                // Another workstation running this program adds the firm: its
                // commit keeps the record of the file's last clean check.
                sqlsrv::SqlConnection other;
                other.setConnectionText(Get_ConnStr(QStringLiteral("."), QStringLiteral("KOVA_ZOVO2009")));
                try {
                    other.open();
                    const int id = nextFirm++;
                    other.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl) values (?,?,?,1,25)"),
                               {id, QStringLiteral("91110000%1").arg(id, 10, 10, QLatin1Char('0')),
                                QStringLiteral("新增企业%1有限公司").arg(id)});
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "the other workstation could not add a firm: %s\n", e.what());
                }
            } else if (k.added == 2 && !firmAddedElsewhere(file, nextFirm++)) {
                std::fprintf(stderr, "the other program could not add a firm\n");
            }
            if (k.cold) {
                if (!evictFromCache(file))
                    std::fprintf(stderr, "the file's pages could not be dropped from the cache\n");
            } else {
                warmCache(file);
            }
            k.load.add(loadNow());
            const QList<double> f = freshProcess(settingsFile, QString::fromLatin1(k.mode));
            if (f.size() < 3)
                continue;
            k.ms.add(k.added == 0 && qstrcmp(k.mode, "--close-return") == 0 ? f[1] : f[0]);
            k.gap.add(f[2]);
        }
    }
    Figures afterOk;
    for (const Case &k : cases)
        if (qstrcmp(k.mode, "--first-login") == 0)
            for (double g : k.gap.ms)
                afterOk.add(g);
    for (const Case &k : cases) {
        k.ms.print(k.name);
        QVector<double> g = k.gap.ms, l = k.load.ms;
        std::sort(g.begin(), g.end());
        std::sort(l.begin(), l.end());
        std::printf("%-40s   longest gap of the event loop max %.1f ms; load %.1f-%.1f\n", "", g.isEmpty() ? 0.0 : g.last(),
                    l.isEmpty() ? 0.0 : l.first(), l.isEmpty() ? 0.0 : l.last());
    }
    // Every login above, warm and cold: OK until the main window is idle.
    afterOk.print("longest gap after OK");
    double least = 0, most = 0;
    bool anyLoad = false;
    for (const Case &k : cases)
        for (double v : k.load.ms) {
            least = anyLoad ? std::min(least, v) : v;
            most = anyLoad ? std::max(most, v) : v;
            anyLoad = true;
        }
    std::printf("%-40s   load (1 min) %.1f-%.1f\n", "", least, most);
    return 0;
}
