// The conversation with the update service and the segmented download, against
// the local update-server stand-in.
#include "testkit.h"
#include "segmentdownload.h"
#include "updateserver.h"
#include "updatemgr.h"
#include "updateservice.h"
#include "packagetool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QSslCertificate>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QtTest>

using namespace upd;

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestUpdateProtocol : public QObject {
    Q_OBJECT
private slots:
    void init() { setRequestTimeout(5000); }
    void logonRequestAndReply();
    void logonReplyGzipAndCase();
    void serviceErrors_data();
    void serviceErrors();
    void locatorAnswer_data();
    void locatorAnswer();
    void packageAddressMissing();
    void mapText();
    void mapRoundTrip();
    void segmentsOfSizes_data();
    void segmentsOfSizes();
    void names();
    void downloadWhole();
    void everythingPendingAtOneTick();
    void resumeAfterCut();
    void progressRecordedAsItComes();
    void rangeIgnoredIsRefused();
    void endlessRangeRefusedAndClosed();
    void otherPackageNotSpliced();
    void replacedPackageNotSpliced_data();
    void replacedPackageNotSpliced();
    void headWithoutLength();
    void drippingServerStops();
    void diskTooSmall();
    void downloadOverHttps();
    void downloadErrorsInChinese_data();
    void downloadErrorsInChinese();
    void runWithoutDownload_data();
    void runWithoutDownload();
};

void TestUpdateProtocol::logonRequestAndReply()
{
    updsrv::UpdateServer server;
    QVERIFY(server.start());
    auto s = server.settings();
    s.maxVersion = QStringLiteral("2.0.1");
    server.setSettings(s);
    DownloadMgr mgr(server.host(), QDir::tempPath(), QStringLiteral("avl"), QStringLiteral("1.9"));
    QCOMPARE(mgr.script(), QStringLiteral("http://%1/avl/avl-update.asp").arg(server.host()));
    const QString reply = mgr.logon();
    QVERIFY(reply.contains(QLatin1String("maxversion=2.0.1")));
    mgr.logoff();
    const QList<updsrv::Request> rq = server.requests();
    QCOMPARE(rq.size(), 2);
    QCOMPARE(rq[0].method, QStringLiteral("POST"));
    QCOMPARE(rq[0].headers.value("user-agent"), QByteArray("Updater-v1"));
    QCOMPARE(rq[0].headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(rq[0].body, QByteArray("cmd=logon&progid=avl&version=1.9"));
    QCOMPARE(rq[1].body, QByteArray("cmd=logoff&progid=avl&version=1.9"));
}

void TestUpdateProtocol::logonReplyGzipAndCase()
{
    updsrv::UpdateServer server;
    QVERIFY(server.start());
    auto s = server.settings();
    s.appName = QStringLiteral("AVL");   // the section in other letter case
    s.gzip = true;
    server.setSettings(s);
    DownloadMgr mgr(server.host(), QDir::tempPath(), QStringLiteral("AVL"), QStringLiteral("1.0"));
    QVERIFY(mgr.logon().contains(QLatin1String("maxversion=1.0.1")));
}

void TestUpdateProtocol::serviceErrors_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("reason");   // told in Chinese, never Qt's English text
    QTest::newRow("http error") << 0 << "HTTP 错误" << "服务器返回如下错误: \"" << "服务器内部错误（HTTP 500）\"";
    QTest::newRow("unreachable") << 1 << "连接错误" << "不能连接到远程服务器. 请检查web是否连接.\r\n\r\n错误信息为: "
                                 << "服务器拒绝连接（服务器没有运行或端口不对）";
    // Connected and asked, but no answer: not told as a failure to connect.
    QTest::newRow("too slow") << 2 << "连接错误" << "升级服务器收到请求后0.5秒内没有回答. 请稍后再试.\r\n\r\n错误信息为: "
                              << "等待服务器回答超时";
    QTest::newRow("logoff reset by the server") << 3 << "连接错误"
                                                << "升级服务器收到请求后没有回答就断开了连接. 请稍后再试.\r\n\r\n错误信息为: "
                                                << "服务器中途关闭了连接";
}

void TestUpdateProtocol::serviceErrors()
{
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(QString, start);
    QFETCH(QString, reason);
    updsrv::UpdateServer server;
    QVERIFY(server.start());
    auto s = server.settings();
    if (mode == 0)
        s.scriptStatus = 500;
    if (mode == 2) {
        s.delayMs = 3000;
        setRequestTimeout(500);
    }
    if (mode == 3)
        s.resetCommand = QStringLiteral("logoff");
    server.setSettings(s);
    QString host = server.host();
    if (mode == 1) {
        updsrv::UpdateServer gone;   // a port nobody listens on any more
        QVERIFY(gone.start());
        host = gone.host();
    }
    DownloadMgr mgr(host, QDir::tempPath(), QStringLiteral("avl"), QStringLiteral("1.0"));
    QElapsedTimer t;
    t.start();
    try {
        if (mode == 3) {
            mgr.logon();   // answered; the logoff that follows is reset
            mgr.logoff();
        } else {
            mgr.logon();
        }
        QFAIL("no error");
    } catch (const DownloadMgrError &e) {
        QCOMPARE(e.caption(), caption);
        QCOMPARE(e.message(), start + reason);
    }
    QVERIFY(t.elapsed() < 2500);
    if (mode == 3) {   // the logoff reached the server
        const QList<updsrv::Request> rq = server.requests();
        QVERIFY(!rq.isEmpty());
        QCOMPARE(rq.last().body, QByteArray("cmd=logoff&progid=avl&version=1.0"));
    }
}

void TestUpdateProtocol::locatorAnswer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const QString ok = QStringLiteral("http://loc/tly2009/tly/tly_get_updateip_ok.asp?");
    QTest::newRow("host") << ok + "ip=10.0.0.5:8080&t=1" << int(LocatorAnswer::Host) << "10.0.0.5:8080";
    QTest::newRow("capitals") << ok + "IP=upd.example.cn&t=1" << int(LocatorAnswer::Host) << "upd.example.cn";
    QTest::newRow("error") << ok + "error=no%20firm&t=1" << int(LocatorAnswer::Error) << "no firm";
    QTest::newRow("host with path") << ok + "ip=evil.cn/x&t=1" << int(LocatorAnswer::Error) << "升级服务器地址无效：evil.cn/x";
    QTest::newRow("nothing") << ok + "t=1" << int(LocatorAnswer::Failed) << "";
    QTest::newRow("other page") << "http://loc/404.html" << int(LocatorAnswer::Failed) << "";
    QTest::newRow("still loading") << "http://loc/tly2009/tly/tly_get_updateip.asp?nsrsbh=1" << int(LocatorAnswer::Pending) << "";
    QTest::newRow("empty") << "" << int(LocatorAnswer::Pending) << "";
}

void TestUpdateProtocol::locatorAnswer()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const LocatorAnswer a = readLocatorAnswer(address);
    QCOMPARE(int(a.kind), kind);
    QCOMPARE(a.text, text);
}

void TestUpdateProtocol::packageAddressMissing()
{
    updsrv::UpdateServer server;
    QVERIFY(server.start());
    testkit::Sandbox sb;
    DownloadMgr mgr(server.host(), sb.root(), QStringLiteral("avl"), QStringLiteral("1.0"));
    try {
        mgr.startDownload();
        QFAIL("no error");
    } catch (const CheckError &e) {
        QCOMPARE(e.message(), QStringLiteral("没有获得zip文件的路径"));
    }
    QCOMPARE(server.requests().value(0).body, QByteArray("cmd=getzipfile&productversion=1.0"));
}

void TestUpdateProtocol::mapText()
{
    DownloadMap m = DownloadMap::fresh(QStringLiteral("http://h/p.zip"), 400000);
    m.segments[0] = Segment{0, 0, true};
    const QStringList expected{
        "object TDownloadMap", "  URL = 'http://h/p.zip'", "  Size = 400000", "  Segments = <", "    item",
        "      Completed = True", "    end", "    item", "      SegmentStart = 204800", "      SegmentEnd = 399999",
        "      SegmentLength = 195200", "    end>", "end", ""};
    QCOMPARE(m.toText().split(QStringLiteral("\r\n")), expected);
    DownloadMap fresh = DownloadMap::fresh(QStringLiteral("a"), 10);
    QVERIFY(fresh.toText().contains(QLatin1String("    item\r\n      SegmentEnd = 9\r\n      SegmentLength = 10\r\n    end>")));
}

void TestUpdateProtocol::mapRoundTrip()
{
    const QString url = QStringLiteral("http://127.0.0.1:8080/files/") + QString(80, QLatin1Char('x')) + QStringLiteral("'q.zip");
    DownloadMap m = DownloadMap::fresh(url, 500000);
    m.segments[1].start = 300000;
    m.segments[0] = Segment{0, 0, true};
    const QString text = m.toText();
    QVERIFY(text.contains(QLatin1String("  URL = \r\n    '")));
    QVERIFY(text.contains(QLatin1String("' +\r\n")));
    QVERIFY(text.contains(QLatin1String("#39")));
    DownloadMap back;
    QVERIFY(DownloadMap::fromText(text, &back));
    QCOMPARE(back.url, url);
    QCOMPARE(back.size, m.size);
    QCOMPARE(back.segments.size(), 3);
    QVERIFY(back.segments[0].completed);
    QCOMPARE(back.segments[1].start, quint64(300000));
    QCOMPARE(back.segments[1].end, quint64(409599));
    QCOMPARE(back.toText(), text);
    // The signed digest the download is for travels with the map.
    m.sha256 = QString(64, QLatin1Char('a'));
    QVERIFY(m.toText().contains(QStringLiteral("\r\n  SHA256 = '%1'\r\n").arg(m.sha256)));
    QVERIFY(DownloadMap::fromText(m.toText(), &back));
    QCOMPARE(back.sha256, m.sha256);
    QCOMPARE(back.toText(), m.toText());
    QVERIFY(!DownloadMap::fromText(QStringLiteral("object TDownloadMap\r\n  Size = x\r\nend"), &back));
}

void TestUpdateProtocol::segmentsOfSizes_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("ranges");
    QTest::newRow("400000") << quint64(400000) << "0-204799 204800-399999";
    QTest::newRow("204800") << quint64(204800) << "0-204799";
    QTest::newRow("204801") << quint64(204801) << "0-204799 204800-204800";
}

void TestUpdateProtocol::segmentsOfSizes()
{
    QFETCH(quint64, size);
    QFETCH(QString, ranges);
    QStringList got;
    for (const Segment &s : DownloadMap::fresh(QStringLiteral("u"), size).segments)
        got << QStringLiteral("%1-%2").arg(s.start).arg(s.end);
    QCOMPARE(got.join(QLatin1Char(' ')), ranges);
}

void TestUpdateProtocol::names()
{
    QCOMPARE(targetName(QStringLiteral("http://h/files/p.zip?v=2")), QStringLiteral("p.zip_v=2"));
    QCOMPARE(targetName(QStringLiteral("http://h/files/..")), QString());
}

namespace {
struct Run {
    MultiThreadDownload d;
    bool stopped = false;
    bool failed = false;
    qint64 lastPosition = -1;
    qint64 total = 0;
    explicit Run(const QString &folder, const QString &url)
    {
        d.setFolder(folder);
        d.setUrl(url);
        d.setTimeout(3000);
        d.onStop = [this] { stopped = true; };
        d.onError = [this] {
            failed = true;
            d.stop();
        };
        d.onProgress = [this](qint64 p, qint64 t, bool &) {
            lastPosition = p;
            total = t;
        };
    }
};
} // namespace

namespace {
// A package file served by the local server, and an empty download folder.
struct Served {
    testkit::Sandbox sb;
    updsrv::UpdateServer server;
    QByteArray content;
    QString work = sb.root() + QStringLiteral("/work");

    explicit Served(const QByteArray &bytes, const std::function<void(updsrv::UpdateServer::Settings &)> &tweak = {})
        : content(bytes)
    {
        sb.writeFile(QStringLiteral("srv/p.zip"), content);
        QDir().mkpath(work);
        server.start();
        auto s = server.settings();
        s.folder = sb.root() + QStringLiteral("/srv");
        if (tweak)
            tweak(s);
        server.setSettings(s);
    }
    QString url() const { return server.fileUrl(QStringLiteral("p.zip")); }
    QByteArray file(const QString &name) const { return readAll(work + QLatin1Char('/') + name); }
    QStringList ranges() const
    {
        QStringList r;
        for (const updsrv::Request &q : server.requests())
            if (q.method == QLatin1String("GET"))
                r << QString::fromLatin1(q.headers.value("range"));
        return r;
    }
};
} // namespace

void TestUpdateProtocol::downloadWhole()
{
    Served sv(updsrv::noise(1000000, 7));
    Run run(sv.work, sv.url());
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped || run.failed, 20000);
    QVERIFY(!run.failed);
    QCOMPARE(sv.file(QStringLiteral("p.zip")), sv.content);
    // The map and data files are gone once the file is whole.
    QCOMPARE(QDir(sv.work).entryList(QDir::Files), QStringList{"p.zip"});
    QCOMPARE(run.lastPosition, qint64(sv.content.size()));
    QCOMPARE(run.total, qint64(sv.content.size()));
    QVERIFY(sv.server.maxInFlight() <= 2);
    // Five segments on two workers: the first takes a run of two (five waiting,
    // two workers), the second one; then one each as the rest is shared out.
    QStringList ranges = sv.ranges();
    ranges.sort();
    QCOMPARE(ranges, QStringList({QStringLiteral("bytes=0-409599"), QStringLiteral("bytes=409600-614399"),
                                  QStringLiteral("bytes=614400-819199"), QStringLiteral("bytes=819200-999999")}));
}

void TestUpdateProtocol::everythingPendingAtOneTick()
{
    Served sv(updsrv::noise(1000000, 17));
    Run run(sv.work, sv.url());
    int progressCalls = 0;
    run.d.onProgress = [&](qint64 p, qint64 t, bool &) {
        ++progressCalls;
        run.lastPosition = p;
        run.total = t;
    };
    run.d.start();
    // The user-interface thread does nothing while the workers fetch all five
    // segments; their notifications wait in the queue.
    QElapsedTimer waited;
    waited.start();
    while (QString::fromUtf8(sv.file(QStringLiteral("p.zip.download.map"))).count(QStringLiteral("Completed = True")) < 5
           && waited.elapsed() < 20000)
        QThread::msleep(20);
    QThread::msleep(300);   // the last worker posts the end once it is idle
    QCOMPARE(progressCalls, 0);
    // Start, six progress reports and the end: a tick or two delivers them all.
    for (int i = 0; i < 3 && !run.stopped; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    QVERIFY(run.stopped);
    QCOMPARE(progressCalls, 6);   // one at the start, one per segment as it is whole
    QCOMPARE(run.lastPosition, qint64(1000000));
    QCOMPARE(sv.file(QStringLiteral("p.zip")), sv.content);
}

void TestUpdateProtocol::resumeAfterCut()
{
    Served sv(updsrv::noise(400000, 11), [](auto &s) {
        s.cutAfter = 100000;
        s.cutCount = 2;
    });
    {
        Run run(sv.work, sv.url());
        run.d.setWorkerCount(1);   // one request at a time, so the cut falls on the first segment
        run.d.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.failed, 20000);
        QVERIFY(!run.stopped);
    }
    const QString map = QString::fromUtf8(sv.file(QStringLiteral("p.zip.download.map")));
    QVERIFY2(map.contains(QLatin1String("      SegmentStart = 100000\r\n      SegmentEnd = 204799")), qPrintable(map));
    QCOMPARE(sv.file(QStringLiteral("p.zip.download.data")).left(100000), sv.content.left(100000));
    sv.server.clearRequests();
    {
        Run run(sv.work, sv.url());
        run.d.setWorkerCount(1);
        run.d.start();
        QTRY_VERIFY_WITH_TIMEOUT(run.stopped || run.failed, 20000);
        // The second cut falls on the rest of the first segment; a third run finishes.
        if (run.failed) {
            Run again(sv.work, sv.url());
            again.d.start();
            QTRY_VERIFY_WITH_TIMEOUT(again.stopped || again.failed, 20000);
            QVERIFY(again.stopped);
        }
    }
    QCOMPARE(sv.file(QStringLiteral("p.zip")), sv.content);
    const QStringList ranges = sv.ranges();
    // The rest of the first segment and the untouched second in one request;
    // nothing already there is asked for again.
    QCOMPARE(ranges.value(0), QStringLiteral("bytes=100000-399999"));
    for (const QString &r : ranges)
        QVERIFY2(!r.startsWith(QLatin1String("bytes=0-")), qPrintable(r));
}

void TestUpdateProtocol::progressRecordedAsItComes()
{
    // One worker asks for all five segments in one request; the server sends
    // 300 KB a second. The map records each segment as soon as it is whole,
    // while the request still runs, so a download cut off then (stopped here
    // as a kill would cut it: nothing more is recorded at the end) goes on
    // from the first segment not yet whole, not from the start of the request.
    Served sv(updsrv::noise(1000000, 13), [](auto &s) { s.bytesPerSecond = 300000; });
    auto completed = [&] {
        return QString::fromUtf8(sv.file(QStringLiteral("p.zip.download.map"))).count(QStringLiteral("Completed = True"));
    };
    int whole = 0;
    {
        Run run(sv.work, sv.url());
        run.d.setWorkerCount(1);
        run.d.start();
        QTRY_VERIFY_WITH_TIMEOUT(completed() >= 2, 20000);
        run.d.stop();
        whole = completed();
        QVERIFY(!run.stopped);
    }
    QCOMPARE(sv.ranges(), QStringList{QStringLiteral("bytes=0-999999")});   // still its one request
    QVERIFY2(whole >= 2 && whole < 5, qPrintable(QString::number(whole)));
    const qint64 kept = qint64(whole) * 204800;
    QCOMPARE(sv.file(QStringLiteral("p.zip.download.data")).left(kept), sv.content.left(kept));
    auto fast = sv.server.settings();
    fast.bytesPerSecond = 0;
    sv.server.setSettings(fast);
    sv.server.clearRequests();
    Run again(sv.work, sv.url());
    again.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(again.stopped || again.failed, 20000);
    QVERIFY(again.stopped);
    QCOMPARE(sv.file(QStringLiteral("p.zip")), sv.content);
    for (const QString &r : sv.ranges())
        QVERIFY2(r.mid(6).section(QLatin1Char('-'), 0, 0).toLongLong() >= kept, qPrintable(r));
}

void TestUpdateProtocol::rangeIgnoredIsRefused()
{
    Served sv(updsrv::noise(300000, 3), [](auto &s) { s.ignoreRange = true; });
    Run run(sv.work, sv.url());
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.failed, 20000);
    QVERIFY(run.d.lastError().contains(QLatin1String("200")));
    QVERIFY(!QFileInfo::exists(sv.work + QStringLiteral("/p.zip")));
    // Nothing of the whole-file answers went into the data file.
    QCOMPARE(sv.file(QStringLiteral("p.zip.download.data")), QByteArray(300000, '\0'));
}

void TestUpdateProtocol::endlessRangeRefusedAndClosed()
{
    // Every ranged GET is answered with the right head (206, the Content-Range
    // asked for) but no length, and bytes without end, as fast as they are
    // read: the first byte past the range refuses it, and the refusal closes
    // the connection instead of reading on.
    Served sv(updsrv::noise(1000000, 9), [](auto &s) { s.endless = QStringLiteral("range"); });
    Run run(sv.work, sv.url());
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.failed, 20000);
    QCOMPARE(run.d.lastError(), QStringLiteral("服务器返回的数据比请求的多"));
    // Up to the refusal the server sent the range (at most 409,600 bytes a
    // request), one byte more and what the sockets' buffers on loopback took
    // in (a few megabytes each, autotuned by a busy kernel; 5 to 14 MB over
    // both connections here at a load of 30), with room for what the network
    // thread can take in the moment before the bound reaches it: far below
    // what a reader that goes on takes (hundreds of megabytes a second).
    const qint64 atRefusal = sv.server.endlessSent();
    QVERIFY2(atRefusal < 64 * 1024 * 1024, qPrintable(QString::number(atRefusal)));
    // The refusal hung up: the server sees both connections end, having sent
    // no more than what the buffers took in meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(sv.server.endlessOpen(), 0, 5000);
    const qint64 afterwards = sv.server.endlessSent() - atRefusal;
    QVERIFY2(afterwards < 16 * 1024 * 1024, qPrintable(QString::number(afterwards)));
    QVERIFY(!QFileInfo::exists(sv.work + QStringLiteral("/p.zip")));
    // An answer that proved false keeps none of its bytes: the map left for
    // the next run has every byte still missing (each refused range began
    // with a whole segment's worth of bytes, which were never the file's).
    DownloadMap map;
    QVERIFY(DownloadMap::fromText(QString::fromUtf8(sv.file(QStringLiteral("p.zip.download.map"))), &map));
    QCOMPARE(map.missing(), quint64(1000000));
    for (const Segment &seg : std::as_const(map.segments))
        QVERIFY(!seg.completed);
}

void TestUpdateProtocol::otherPackageNotSpliced()
{
    Served sv(updsrv::noise(400000, 5));
    // A map and data file left by a package of the same name from another address.
    DownloadMap old = DownloadMap::fresh(QStringLiteral("http://elsewhere/p.zip"), 400000);
    old.segments[0] = Segment{0, 0, true};
    sv.sb.writeFile(QStringLiteral("work/p.zip.download.map"), old.toText().toUtf8());
    sv.sb.writeFile(QStringLiteral("work/p.zip.download.data"), QByteArray(400000, 'X'));
    Run run(sv.work, sv.url());
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped || run.failed, 20000);
    QVERIFY(run.stopped);
    QCOMPARE(sv.file(QStringLiteral("p.zip")), sv.content);
}

void TestUpdateProtocol::replacedPackageNotSpliced_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the same package: goes on") << false;
    QTest::newRow("replaced under the same name and size: starts afresh") << true;
}

void TestUpdateProtocol::replacedPackageNotSpliced()
{
    // A download cut off after its first segment; meanwhile the maker may have
    // replaced the package by another of the same name and size.
    QFETCH(bool, replaced);
    const QByteArray before = updsrv::noise(400000, 21);
    const QByteArray now = replaced ? updsrv::noise(400000, 22) : before;
    Served sv(now);
    auto digest = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    DownloadMap old = DownloadMap::fresh(sv.url(), 400000);
    old.sha256 = digest(before);
    old.segments[0] = Segment{0, 0, true};
    sv.sb.writeFile(QStringLiteral("work/p.zip.download.map"), old.toText().toUtf8());
    QByteArray data = before.left(204800) + QByteArray(400000 - 204800, '\0');
    sv.sb.writeFile(QStringLiteral("work/p.zip.download.data"), data);
    Run run(sv.work, sv.url());
    run.d.setExpectedDigest(digest(now));
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped || run.failed, 20000);
    QVERIFY(run.stopped);
    // Byte for byte the package the server holds now, whose digest was signed.
    QCOMPARE(sv.file(QStringLiteral("p.zip")), now);
    QCOMPARE(sv.ranges().contains(QStringLiteral("bytes=0-204799")), replaced);
}

void TestUpdateProtocol::headWithoutLength()
{
    Served sv("abc", [](auto &s) { s.headWithoutLength = true; });
    Run run(sv.work, sv.url());
    try {
        run.d.start();
        QFAIL("started");
    } catch (const UpdateError &e) {
        QCOMPARE(e.message(), QStringLiteral("无法取得下载文件的大小（服务器没有告知文件大小）"));
    }
}

void TestUpdateProtocol::drippingServerStops()
{
    // 20 bytes a second: always a byte within the second of the time-out, but
    // the 300000 bytes would take four hours.
    Served sv(updsrv::noise(300000, 9), [](auto &s) { s.bytesPerSecond = 20; });
    Run run(sv.work, sv.url());
    run.d.setTimeout(1000);
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.failed, 15000);
    QVERIFY2(run.d.lastError().contains(QStringLiteral("下载没有进展")), qPrintable(run.d.lastError()));
    QVERIFY(!QFileInfo::exists(sv.work + QStringLiteral("/p.zip")));
}

void TestUpdateProtocol::diskTooSmall()
{
    Served sv(updsrv::noise(400000, 1));
    Run run(sv.work, sv.url());
    testkit::DiskFullAfter full(100000);
    if (!full.isActive())
        QSKIP("no file-size limit on this system");
    try {
        run.d.start();
        QFAIL("started");
    } catch (const UpdateError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("无法创建下载文件")), qPrintable(e.message()));
    }
    QVERIFY(!QFileInfo::exists(sv.work + QStringLiteral("/p.zip.download.data")));
}

void TestUpdateProtocol::downloadOverHttps()
{
    testkit::Sandbox sb;
    const QByteArray content = updsrv::noise(500000, 13);
    sb.writeFile(QStringLiteral("srv/p.zip"), content);
    const QString work = sb.root() + QStringLiteral("/work");
    QDir().mkpath(work);
    updsrv::UpdateServer server;
    QVERIFY(server.startTls());
    auto st = server.settings();
    st.folder = sb.root() + QStringLiteral("/srv");
    server.setSettings(st);
    const QString url = server.fileUrl(QStringLiteral("p.zip"));
    QVERIFY(url.startsWith(QLatin1String("https://")));
    // A certificate nobody vouches for is refused, in words the user can read.
    {
        Run run(work, url);
        try {
            run.d.start();
            QFAIL("started");
        } catch (const UpdateError &e) {
            QCOMPARE(e.message(), QStringLiteral("不能连接到下载服务器：不能与服务器建立安全连接（服务器的证书无效或不受信任）"));
        }
    }
    // Trusted, the segments come over TLS, two workers at a time.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(QSslCertificate(updsrv::UpdateServer::certificatePem()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Put back however the test ends, so no later test trusts the test certificate.
    const auto untrust = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });
    server.clearRequests();
    Run run(work, url);
    run.d.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.stopped || run.failed, 20000);
    QVERIFY2(!run.failed, qPrintable(run.d.lastError()));
    QCOMPARE(readAll(work + QStringLiteral("/p.zip")), content);
    QStringList ranges;
    for (const updsrv::Request &q : server.requests())
        if (q.method == QLatin1String("GET"))
            ranges << QString::fromLatin1(q.headers.value("range"));
    // 500000 bytes: 0-204799, 204800-409599, 409600-499999.
    ranges.sort();
    QCOMPARE(ranges, QStringList({"bytes=0-204799", "bytes=204800-409599", "bytes=409600-499999"}));
    QVERIFY(server.maxInFlight() <= 2);
}

void TestUpdateProtocol::downloadErrorsInChinese_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("no such file") << 0 << "下载地址无效：服务器上没有该文件（HTTP 404）";
    QTest::newRow("nobody listens") << 1 << "不能连接到下载服务器：服务器拒绝连接（服务器没有运行或端口不对）";
    QTest::newRow("scheme") << 2 << "不能连接到下载服务器：不支持的下载地址：ftp://127.0.0.1/files/p.zip";
    QTest::newRow("redirect to another server") << 3 << "下载地址无效：服务器把请求转到了其他地址，已拒绝（HTTP 302）";
}

void TestUpdateProtocol::downloadErrorsInChinese()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    Served sv(updsrv::noise(1000, 2));
    QString url = sv.url();
    if (mode == 0)
        url = sv.server.fileUrl(QStringLiteral("gone.zip"));
    if (mode == 1) {
        updsrv::UpdateServer gone;   // a port nobody listens on any more
        QVERIFY(gone.start());
        url = gone.fileUrl(QStringLiteral("p.zip"));
    }
    if (mode == 2)
        url = QStringLiteral("ftp://127.0.0.1/files/p.zip");
    updsrv::UpdateServer other;   // serves the same file, but is another server
    if (mode == 3) {
        QVERIFY(other.start());
        auto o = sv.server.settings();
        other.setSettings(o);
        o.redirectFilesTo = QStringLiteral("http://%1/files/").arg(other.host());
        sv.server.setSettings(o);
    }
    Run run(sv.work, url);
    try {
        run.d.start();
        QFAIL("started");
    } catch (const UpdateError &e) {
        QCOMPARE(e.message(), text);
    }
    if (mode == 3)   // nothing was asked of the other server
        QVERIFY(other.requests().isEmpty());
}

void TestUpdateProtocol::runWithoutDownload_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("mode");          // 0 plain, 1 key missing, 2 unreachable, 3 cancel at 1
    QTest::addColumn<int>("result");        // -1: a check failed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("statuses");
    QTest::newRow("1.9 is older than 1.10") << "1.9" << 0 << 1 << "" << QList<int>{0, 1, 20, 21};
    QTest::newRow("no newest version") << "" << 1 << -1 << "不能获得当前软件的最大版本号" << QList<int>{0};
    QTest::newRow("not a version") << "2.x" << 0 << -1 << "升级服务器的版本号2.x无法识别" << QList<int>{0};
    QTest::newRow("unreachable") << "2.0" << 2 << 4 << "不能连接到远程服务器" << QList<int>{0};
    QTest::newRow("cancelled") << "2.0" << 3 << 3 << "" << QList<int>{0, 1, 23};
}

void TestUpdateProtocol::runWithoutDownload()
{
    QFETCH(QString, server);
    QFETCH(int, mode);
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(QList<int>, statuses);
    testkit::Sandbox sb;
    updsrv::UpdateServer srv;
    QVERIFY(srv.start());
    auto s = srv.settings();
    s.maxVersion = server;
    s.omitMaxVersion = mode == 1;
    srv.setSettings(s);
    QString host = srv.host();
    if (mode == 2) {
        updsrv::UpdateServer gone;   // a port nobody listens on any more
        QVERIFY(gone.start());
        host = gone.host();
    }
    RunSettings rs;
    rs.applicationId = QStringLiteral("avl");
    rs.installedVersion = QStringLiteral("1.10");
    UpdateMgr mgr(sb.root(), host, rs);
    QList<int> seen;
    mgr.onStatus = [&](int code, bool &cancel) {
        seen << code;
        cancel = mode == 3 && code == 1;
    };
    try {
        QCOMPARE(mgr.execute(), result);
        if (result == 4)
            QVERIFY2(mgr.errorText.startsWith(text), qPrintable(mgr.errorText));
    } catch (const CheckError &e) {
        QCOMPARE(result, -1);
        QCOMPARE(e.message(), text);
    }
    QCOMPARE(seen, statuses);
}

QTEST_MAIN(TestUpdateProtocol)
#include "tst_updateprotocol.moc"
