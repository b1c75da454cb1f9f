#pragma once
// A stand-in for the maker's update service on 127.0.0.1, for the tests and for
// a person trying an update by hand. It answers
//   the locator page   GET /tly2009/tly/tly_get_updateip.asp?nsrsbh=…  (a redirect
//                      to tly_get_updateip_ok.asp carrying ip= or error=),
//   the update script  POST /<app>/<app>-update.asp with cmd logon, getzipfile, logoff,
//   files              HEAD and GET /files/<name> from its folder, ranged GETs
//                      with 206 and Content-Range; the same files also under
//                      /moved/<name>, where a redirect on the same server leads.
// It can cut a transfer, ignore ranges, gzip its replies and answer slowly, and
// it records every request. It runs on a thread of its own, over plain TCP or
// over TLS. A served file is streamed, never read whole into memory: over
// plain TCP on Linux each transfer is handed to a thread of its own that
// sends it with sendfile (as a web server does), otherwise it is read in
// pieces as fast as the client takes them.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

class QTcpServer;

namespace updsrv {

struct Request {
    QString method;
    QString target;                     // path and query as sent
    QMap<QByteArray, QByteArray> headers;   // lower-case names
    QByteArray body;
};

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();
    UpdateServer(const UpdateServer &) = delete;
    UpdateServer &operator=(const UpdateServer &) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); false when it cannot.
    bool start(quint16 port = 0);
    // The same over TLS: https with the stand-in's own certificate for
    // 127.0.0.1, which signs itself (a client trusts it only when told to).
    bool startTls(quint16 port = 0);
    static QByteArray certificatePem();
    bool isTls() const { return m_tls; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", the host the updater is given.
    QString host() const;
    QString fileUrl(const QString &name) const;

    struct Settings {
        QString appName = QStringLiteral("avl");
        QString maxVersion = QStringLiteral("1.0.1");
        bool omitMaxVersion = false;        // the logon reply lacks the key
        QString packageName;                // the package named in the getzipfile reply
        QString zipUrl;                     // overrides the address built from packageName
        QString folder;                     // where /files/ is served from
        QString locatorHost;                // ip= of the locator; empty: this server
        QString locatorError;               // error= instead of ip=
        int scriptStatus = 200;             // another status makes the script fail
        int logoffStatus = 200;             // … or only its logoff
        int logoffDelayMs = 0;              // wait before answering the logoff
        QString resetCommand;               // the script's connection for this command is reset, unanswered
        bool gzip = false;                  // gzip the script's replies when asked for it
        qint64 scriptPadding = 0;           // blank lines of this many bytes after the script's reply
        qint64 scriptBytesPerSecond = 0;    // drip the script's replies (0: at once)
        int delayMs = 0;                    // wait before every answer
        bool ignoreRange = false;           // answer 200 with the whole file
        bool headWithoutLength = false;
        qint64 cutAfter = -1;               // cut file transfers after this many body bytes
        int cutCount = 0;                   // … this many times (then answer whole again)
        qint64 bytesPerSecond = 0;          // 0: as fast as it can
        QMap<QString, qint64> sizeOverride; // HEAD reports another size for a file
        QString redirectFilesTo;            // answer /files/<name> with a redirect to this + <name>
        QString redirectScriptTo;           // answer the script with a 307 to this address (another server's script)
        // An answer that never ends (no length, bytes as fast as the client takes
        // them): "script" for the update script, "sig" for the signed statements,
        // "locator" for the locator page, "range" for the ranged GETs of a
        // served file (a 206 with the Content-Range asked for).
        QString endless;
    };
    Settings settings() const;
    void setSettings(const Settings &s);

    // Bytes an endless answer has sent so far (all of them together).
    qint64 endlessSent() const;
    // Bytes of the served file `name` (under /files/ or /moved/) sent so far
    // in answers to GET, heads not counted (endless answers are counted by
    // endlessSent()).
    qint64 fileBytesSent(const QString &name) const;
    // Endless answers whose connection the client has not closed yet.
    int endlessOpen() const;
    QList<Request> requests() const;
    void clearRequests();
    int maxInFlight() const;
    // The most GETs of served files (/files/, /moved/) answered at once.
    int maxFilesInFlight() const;

private:
    friend class ServerWorker;
    void record(const Request &r);
    void enter(bool file);
    void leave(bool file);
    void addEndless(qint64 bytes);
    void addFileBytes(const QString &name, qint64 bytes);
    void endlessOpened(int delta);
    bool takeCut();

    mutable QMutex m_mutex;
    Settings m_settings;
    QList<Request> m_requests;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_filesInFlight = 0;
    int m_maxFilesInFlight = 0;
    qint64 m_endlessSent = 0;
    QMap<QString, qint64> m_fileBytesSent;
    int m_endlessOpen = 0;
    quint16 m_port = 0;
    bool m_tls = false;
    QThread m_thread;
    class ServerWorker *m_worker = nullptr;
};

} // namespace updsrv
