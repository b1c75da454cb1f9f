#pragma once
// The package download: the file is cut into segments of 204800 bytes that
// two worker threads fetch with ranged GET requests, a worker asking for a
// run of untouched neighbouring segments in one request (up to 64, while
// enough are left for both); each worker reads its answer on its own
// connection, on its own thread, and writes the bytes at their place into a
// pre-sized data file as they arrive. A map file beside the download records
// what is still missing, each segment as soon as its bytes are in (and what
// a request cut short brought), so an interrupted download goes on where it
// stopped; bytes of an answer that proved false (more than was asked) are
// never recorded. Workers never touch the user interface: they post
// notifications into a queue that a timer on the user-interface thread
// drains whole at each tick. http and https.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace upd {

struct Segment {
    quint64 start = 0;       // first byte still missing
    quint64 end = 0;         // last byte of the range
    bool completed = false;
    quint64 length() const { return completed ? 0 : end - start + 1; }
};

// The map of a download, kept as text in the class library's component form.
struct DownloadMap {
    QString url;
    quint64 size = 0;
    // The signed SHA-256 digest (hex) of the file the download is for, when it
    // is known: a partial download goes on only for the very same file.
    QString sha256;
    QList<Segment> segments;

    static DownloadMap fresh(const QString &url, quint64 size, quint64 segmentSize = 204800);
    quint64 missing() const;
    QString toText() const;
    QByteArray toBytes() const;   // the same text in UTF-8, as the file holds it
    static bool fromText(const QString &text, DownloadMap *map);
};

// The local name of the file an address names (its last part).
QString targetName(const QString &url);

// The answer to a HEAD request; `error` is the Chinese text of a failure.
struct HttpResult {
    int status = 0;
    qint64 contentLength = -1;
    QString error;
    bool sent = false;   // the request reached the server
};
// Asks for the size of a file through `net`; waits on the calling thread, at
// most timeoutMs.
HttpResult httpHead(QNetworkAccessManager &net, const QString &url, int timeoutMs);

class DownloadEngine;

class MultiThreadDownload {
public:
    MultiThreadDownload();
    ~MultiThreadDownload();
    MultiThreadDownload(const MultiThreadDownload &) = delete;
    MultiThreadDownload &operator=(const MultiThreadDownload &) = delete;

    void setFolder(const QString &folder) { m_folder = folder; }
    void setUrl(const QString &url) { m_url = url; }
    void setSegmentSize(quint64 size) { m_segmentSize = size; }
    void setWorkerCount(int count) { m_workers = count; }
    // Ends the request of a worker that waited this long for data (milliseconds).
    void setTimeout(int ms) { m_timeout = ms; }
    // The size the file must have (negative: whatever the server says). A
    // server announcing another size is refused before anything is fetched.
    void setExpectedSize(qint64 size) { m_expected = size; }
    // The signed digest of the file (hex; empty: not known). It is kept in the
    // map, and a partial download is taken up again only when it was made for
    // the same digest: another file of the same name and size (a package the
    // maker replaced) starts afresh instead of having old bytes spliced in.
    void setExpectedDigest(const QString &sha256Hex) { m_expectedDigest = sha256Hex; }

    // Prepares the map and data file and starts the workers; throws CheckError
    // or UpdateError when it cannot start.
    void start();
    // Stops every worker; nothing posted afterwards is delivered.
    void stop();
    // Puts the file this download finished back as a download whose every
    // segment is in (its data file and a map with the address, size and
    // digest): a later start for the same file finds it whole and finishes at
    // once, without fetching a byte. False when it could not (nothing of it stays).
    bool keepFinished();

    bool isActive() const { return m_active; }
    bool isCompleted() const { return m_completed; }
    QString lastError() const { return m_lastError; }
    QString targetFile() const { return m_target; }
    quint64 totalSize() const { return m_total; }

    std::function<void(qint64 position, qint64 total, bool &cancel)> onProgress;
    std::function<void()> onError;
    std::function<void()> onStop;

private:
    friend class DownloadEngine;
    void finishFile();

    QString m_folder;
    QString m_url;
    QString m_target;
    quint64 m_segmentSize = 0;
    int m_workers = 0;
    int m_timeout = 30000;
    qint64 m_expected = -1;
    QString m_expectedDigest;
    bool m_active = false;
    bool m_completed = false;
    QString m_lastError;
    quint64 m_total = 0;
    std::unique_ptr<DownloadEngine> m_engine;
};

} // namespace upd
