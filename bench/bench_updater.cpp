// The updater's speed: a 200 MB package fetched from the local update server
// (which streams its files: sendfile, nothing held in memory) by the
// segmented download, by curl from the same server and by a whole update run
// as the updater's window makes it (logon, signed statement, the download
// with the window's progress handler, logoff), in rounds whose order turns,
// once on a quiet machine and once with threads of the bench burning every
// core (goal: the median of the rounds' ratios to curl at or above 1, the
// updater at least as fast as curl; min, median and max); what a
// download costs whatever its size (a 1 KB file: the two size requests, the
// workers' start, one request, the file put in place); and the apply of a
// package of 2,000 files, quiet and busy (goal: under 5 s).
//   bench_updater [rounds (default 5)] [burning threads (default: one a core)] [download|apply|all]
#include "apppaths.h"
#include "packagetool.h"
#include "segmentdownload.h"
#include "updatemgr.h"
#include "updateserver.h"
#include "updateutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double downloadSeconds(const QString &folder, const QString &url, bool *ok)
{
    upd::MultiThreadDownload d;
    d.setFolder(folder);
    d.setUrl(url);
    // Waits as the updater does, in an event loop that sleeps between events
    // (a loop of processEvents calls would spin and take a core from the
    // download it measures).
    QEventLoop loop;
    *ok = false;
    d.onStop = [&] {
        *ok = true;
        loop.quit();
    };
    d.onError = [&] {
        d.stop();
        loop.quit();
    };
    QElapsedTimer t;
    t.start();
    d.start();
    loop.exec();
    return double(t.nsecsElapsed()) / 1e9;
}

// The same package fetched by a whole update run as the updater's window
// makes it: logon, the package's address, its signed statement and the room
// check, the download with the window's progress handler (which lets the
// interface paint at every report), the logoff; timed until the download has
// stopped (status 3, where the run is told to go no further).
double runSeconds(const QString &folder, const QString &host, const QString &programFolder, const QString &publicKey,
                  bool *ok)
{
    upd::RunSettings rs;
    rs.applicationId = QStringLiteral("avl");
    rs.installedVersion = QStringLiteral("1.0");
    rs.programFolder = programFolder;
    rs.publicKeyFile = publicKey;
    upd::UpdateMgr mgr(folder, host, rs);
    QEventLoop loop;
    *ok = false;
    mgr.onStatus = [&](int code, bool &cancel) {
        if (code == 3) {
            *ok = true;
            cancel = true;
            loop.quit();
        } else if (code == 24) {
            loop.quit();
        }
    };
    mgr.onProgress = [](qint64, bool &, qint64) { QCoreApplication::processEvents(); };
    QElapsedTimer t;
    t.start();
    if (mgr.execute() != upd::UpdateMgr::Downloading)
        return double(t.nsecsElapsed()) / 1e9;
    loop.exec();
    return double(t.nsecsElapsed()) / 1e9;
}

double curlSeconds(const QString &url, const QString &out, bool *ok)
{
    QElapsedTimer t;
    t.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, url});
    *ok = curl.waitForFinished(600000) && curl.exitCode() == 0;
    return double(t.nsecsElapsed()) / 1e9;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // The 1, 5 and 15 minute averages.
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Threads that keep every core busy while they live.
class CpuBurn {
public:
    explicit CpuBurn(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k)
                        x = x * 6364136223846793005ULL + 1;
            });
    }
    ~CpuBurn()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Spread {
    double min, median, max;
};
Spread spread(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.first(), median, v.last()};
}

// A fresh program folder with a year database, and a package of 2,000 files
// in its update folder, signed; applied once, timed.
double applySeconds(const QString &root, int round, QString *failure)
{
    const QString prog = QDir(root).filePath(QStringLiteral("prog%1").arg(round));
    const QString updateFolder = prog + QStringLiteral("/update");
    const QString data = QDir(root).filePath(QStringLiteral("db%1").arg(round));
    QDir().mkpath(updateFolder);
    QDir().mkpath(data);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(data + QStringLiteral("/KOVA_Zovo2010.db"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("create table t (a integer)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    const updsrv::KeyPair keys = updsrv::makeKeyPair();
    updsrv::writeKeyFile(prog + QStringLiteral("/update.pub"), keys.publicKey);
    QList<updsrv::Member> members;
    QByteArray list;
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("lib/part%1/file%2.dat").arg(i % 40).arg(i);
        members.append({name, QByteArray(2048 + i, char('a' + i % 26))});
        list += name.toUtf8() + ",A\r\n";
    }
    members.append({QStringLiteral("update.ini"),
                    "[filelist]\r\nfilelist=files.csv\r\n[sqlfile]\r\nsqlfile=s.sql\r\n[regfile]\r\nregfile=r.reg\r\n[other]\r\ncmd=c.sh\r\n"});
    members.append({QStringLiteral("files.csv"), list});
    members.append({QStringLiteral("s.sql"), "insert into t values (1)^"});
    members.append({QStringLiteral("r.reg"), "Windows Registry Editor Version 5.00\r\n"});
    members.append({QStringLiteral("c.sh"), "#!/bin/sh\n", true});
    updsrv::makePackage(updateFolder + QStringLiteral("/p.zip"), members, keys.secretKey, QStringLiteral("1.1"));
    upd::RunSettings rs;
    rs.applicationId = QStringLiteral("avl");
    rs.programFolder = prog;
    rs.publicKeyFile = prog + QStringLiteral("/update.pub");
    rs.server = data;   // a folder: the embedded engine
    upd::UpdateMgr mgr(updateFolder, QStringLiteral("127.0.0.1:1"), rs);
    mgr.packageFile = updateFolder + QStringLiteral("/p.zip");
    QElapsedTimer t;
    t.start();
    const bool applied = mgr.apply();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!applied)
        *failure = mgr.failure;
    QDir(prog).removeRecursively();
    QDir(data).removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    const int burners = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : QThread::idealThreadCount();
    const QByteArray what = argc > 3 ? QByteArray(argv[3]) : QByteArray("all");
    const bool doDownload = what == "all" || what == "download";
    const bool doApply = what == "all" || what == "apply";
    QTemporaryDir root;
    // The log and the database copies go to the user's own folder: here the bench's own.
    qputenv("TAXDESK_SETTINGS", root.filePath(QStringLiteral("settings.reg")).toUtf8());
    desk::setUserFolder(root.path());
    upd::setLogBasePath(desk::userFolder() + QStringLiteral("/TaxDesk"));
    const QString srv = root.filePath(QStringLiteral("srv"));
    QDir().mkpath(srv);
    constexpr int kMegabytes = 200;
    updsrv::UpdateServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the update server\n");
        return 1;
    }
    auto s = server.settings();
    s.folder = srv;
    server.setSettings(s);
    bool okOurs = true, okCurl = true;
    int work = 0;
    if (doDownload) {
        {
            QFile f(srv + QStringLiteral("/big.zip"));
            f.open(QIODevice::WriteOnly);
            QRandomGenerator g(42);
            QByteArray chunk(1 << 20, '\0');
            for (int i = 0; i < kMegabytes; ++i) {
                g.generate(reinterpret_cast<quint32 *>(chunk.data()), reinterpret_cast<quint32 *>(chunk.data() + chunk.size()));
                f.write(chunk);
            }
        }
        const QString url = server.fileUrl(QStringLiteral("big.zip"));
        // For the whole run: the package signed, served as the newest version.
        const updsrv::KeyPair keys = updsrv::makeKeyPair();
        const QString runProgram = root.filePath(QStringLiteral("runprog"));
        QDir().mkpath(runProgram);
        updsrv::writeKeyFile(runProgram + QStringLiteral("/update.pub"), keys.publicKey);
        updsrv::writeStatement(srv + QStringLiteral("/big.zip"), QStringLiteral("1.1"), keys.secretKey);
        {
            auto st = server.settings();
            st.packageName = QStringLiteral("big.zip");
            st.maxVersion = QStringLiteral("1.1");
            server.setSettings(st);
        }
        for (const bool busy : {false, true}) {
            std::unique_ptr<CpuBurn> burn;
            if (busy)
                burn = std::make_unique<CpuBurn>(burners);
            const QByteArray loadBefore = loadAverage();
            // Each round's order turns: each finds the file in the page cache as the one before left it.
            QList<double> ours, theirs, ratios, runs, runRatios;
            for (int round = 0; round < rounds; ++round, ++work) {
                const QString folder = root.filePath(QStringLiteral("work%1").arg(work));
                const QString runFolder = root.filePath(QStringLiteral("run%1").arg(work));
                const QString curlFile = root.filePath(QStringLiteral("curl%1.zip").arg(work));
                QDir().mkpath(folder);
                QDir().mkpath(runFolder);
                double o = 0, c = 0, r = 0;
                for (int turn = 0; turn < 3; ++turn) {
                    bool ok = false;
                    switch ((turn + round) % 3) {
                    case 0:
                        o = downloadSeconds(folder, url, &ok);
                        okOurs = okOurs && ok;
                        QFile::remove(folder + QStringLiteral("/big.zip"));
                        break;
                    case 1:
                        c = curlSeconds(url, curlFile, &ok);
                        okCurl = okCurl && ok;
                        QFile::remove(curlFile);
                        break;
                    default:
                        r = runSeconds(runFolder, server.host(), runProgram, runProgram + QStringLiteral("/update.pub"), &ok);
                        okOurs = okOurs && ok;
                        QDir(runFolder).removeRecursively();
                        break;
                    }
                }
                ours << kMegabytes / o;
                theirs << kMegabytes / c;
                ratios << c / o;
                runs << kMegabytes / r;
                runRatios << c / r;
            }
            const Spread so = spread(ours), sc = spread(theirs), sr = spread(ratios), su = spread(runs),
                         sur = spread(runRatios);
            std::printf("download %d MB, %s (load %s, after %s): segmented %.1f/%.1f/%.1f MB/s, curl %.1f/%.1f/%.1f MB/s, "
                        "ratio %.2f/%.2f/%.2f; whole update run %.1f/%.1f/%.1f MB/s, ratio to curl %.2f/%.2f/%.2f "
                        "(min/median/max of %d rounds; goal: median >= 1.00)%s\n",
                        kMegabytes, busy ? qPrintable(QStringLiteral("busy, %1 burning threads").arg(burners)) : "quiet",
                        loadBefore.constData(), loadAverage().constData(), so.min, so.median, so.max, sc.min, sc.median,
                        sc.max, sr.min, sr.median, sr.max, su.min, su.median, su.max, sur.min, sur.median, sur.max, rounds,
                        okOurs && okCurl ? "" : "  [a transfer FAILED]");
            std::fflush(stdout);
        }
        QFile::remove(srv + QStringLiteral("/big.zip"));

        // The fixed cost of a download: a file of 1 KB.
        {
            QFile f(srv + QStringLiteral("/small.zip"));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(1024, 's'));
        }
        const QString small = server.fileUrl(QStringLiteral("small.zip"));
        QList<double> ms;
        for (int round = 0; round < rounds; ++round, ++work) {
            const QString folder = root.filePath(QStringLiteral("work%1").arg(work));
            QDir().mkpath(folder);
            bool ok = false;
            ms << downloadSeconds(folder, small, &ok) * 1000;
            okOurs = okOurs && ok;
        }
        const Spread sm = spread(ms);
        std::printf("download 1 KB (load %s): %.1f/%.1f/%.1f ms (min/median/max of %d)\n", loadAverage().constData(), sm.min,
                    sm.median, sm.max, rounds);
        std::fflush(stdout);
    }

    bool applied = true;
    if (doApply) {
        for (const bool busy : {false, true}) {
            std::unique_ptr<CpuBurn> burn;
            if (busy)
                burn = std::make_unique<CpuBurn>(burners);
            const QByteArray loadBefore = loadAverage();
            QList<double> seconds;
            QString failure;
            for (int round = 0; round < rounds; ++round, ++work)
                seconds << applySeconds(root.path(), work, &failure);
            applied = applied && failure.isEmpty();
            const Spread sa = spread(seconds);
            std::printf("apply a package of 2,000 files, %s (load %s, after %s): %.3f/%.3f/%.3f s (min/median/max of %d; "
                        "goal < 5 s)%s\n",
                        busy ? qPrintable(QStringLiteral("busy, %1 burning threads").arg(burners)) : "quiet",
                        loadBefore.constData(), loadAverage().constData(), sa.min, sa.median, sa.max, rounds,
                        failure.isEmpty() ? "" : qPrintable(QStringLiteral("  [FAILED: %1]").arg(failure)));
            std::fflush(stdout);
        }
    }
    return okOurs && okCurl && applied ? 0 : 1;
}
