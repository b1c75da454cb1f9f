// The hand-off to the e-filing client.
#include "handoff.h"

#include "clock.h"
#include "filingdb.h"
#include "launcher.h"
#include "msgbox.h"
#include "settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSqlError>
#include <QSqlRecord>

namespace filingdb {

namespace {

const QString kCallFailed = QStringLiteral("调用电子申报程序错误!");

struct ClientUser {
    QString name;
    QString password;
    QString error;      // the database's message when the users could not be read
    bool found = false; // a row came back
};

QString blankToEmpty(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() ? QString() : v.toString();
}

void readFirstUser(const QSqlDatabase &db, ClientUser &user)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from tqyh"))) {
        user.error = clientErrorText(q.lastError());
    } else if (q.next()) {
        user.found = true;
        user.name = blankToEmpty(q.value(q.record().indexOf(QStringLiteral("YHM"))));
        user.password = blankToEmpty(q.value(q.record().indexOf(QStringLiteral("KL"))));
    }
}

// The first user of the client's tqyh, over a connection of the hand-off's own.
ClientUser firstClientUser()
{
    ClientUser user;
    static int counter = 0;
    const QString name = QStringLiteral("filingdb-handoff-%1-%2").arg(reinterpret_cast<quintptr>(&counter), 0, 16).arg(++counter);
    {
        QSqlDatabase db = addClientConnection(name);
        if (db.databaseName().isEmpty()) {
            user.error = QStringLiteral("未设置电子申报数据源");
        } else if (!db.open()) {
            user.error = clientErrorText(db.lastError());
        } else {
            readFirstUser(db, user);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return user;
}

void writeValues(const QList<QPair<QString, QString>> &values)
{
    auto &store = settings::SettingsStore::global();
    for (const auto &v : values)
        store.writeString(settings::Root::LocalMachine, kHandoffKey, v.first, v.second);
}

QString today()
{
    return desk::clock().today().toString(QStringLiteral("yyyy.MM"));
}

// Brings a running client forward, or starts it; messages shown. False
// when the client could not be started.
bool bringOrStart(const QString &folder, const StatusSink &status)
{
    const QString program = clientProgram(folder);
    if (status)
        status(QStringLiteral("执行") + program + QStringLiteral("..."));
    if (probeRunningClient() != ClientProbe::NotRunning)
        return true;
    const QString failed = startClient(program, folder);
    if (!failed.isEmpty()) {
        core::ShowMessageOK(failed);
        return false;
    }
    return true;
}

// The client's folder, or empty with the message shown.
QString checkedFolder()
{
    const QString folder = FGet_dzsb_path();
    if (folder.trimmed().isEmpty()) {
        core::ShowMessageOK(QStringLiteral("未找到电子申报路径！"));
        return QString();
    }
    const QFileInfo info(folder);
    if (!info.isAbsolute() || !info.isDir()) {
        core::ShowMessageOK(QStringLiteral("指定路径没找到!"));
        return QString();
    }
    return folder;
}

} // namespace

QString clientProgram(const QString &folder)
{
#ifdef Q_OS_WIN
    const QString relative = QStringLiteral("bin\\dzsb.exe");
    const QChar sep = QLatin1Char('\\');
#else
    const QString relative = QStringLiteral("bin/dzsb");
    const QChar sep = QLatin1Char('/');
#endif
    QString base = folder;
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
        base.chop(1);
    return base + sep + relative;
}

ClientProbe probeRunningClient()
{
    QLocalSocket socket;
    socket.connectToServer(clientServerName());
    if (!socket.waitForConnected(1000))
        return ClientProbe::NotRunning;
    // Ask for the window twice before giving up, as a window may be on its way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        socket.write("activate\n");
        socket.waitForBytesWritten(1000);
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(2000))
            reply += socket.readAll();
        if (reply.trimmed() == "raised")
            return ClientProbe::BroughtToFront;
        if (socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return ClientProbe::NoWindow;
}

QString startClient(const QString &program, const QString &folder)
{
    const QFileInfo info(program);
    if (!QFileInfo(info.path()).isDir())
        return QStringLiteral("指定路径没找到!");
    if (!info.exists())
        return QStringLiteral("指定文件没有找到!");
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("该程序非一个合法的Win32.exe程序!");
    if (!desk::launcher().start(program, {}, folder))
        return QStringLiteral("启动应用程序失败!");
    return QString();
}

bool callDzsb(const QString &moduleCode, const StatusSink &status)
{
    try {
        const QString folder = checkedFolder();
        if (folder.isEmpty())
            return false;
        const ClientUser user = firstClientUser();
        if (!user.error.isEmpty()) {
            core::ShowMessageOK(user.error);
            return false;
        }
        if (!user.found || user.name.isEmpty()) {
            core::ShowMessageOK(kCallFailed);
            return false;
        }
        writeValues({{QStringLiteral("tbrq"), today()},
                     {QStringLiteral("jbr"), user.name},
                     {QStringLiteral("pass"), user.password},
                     {QStringLiteral("dzsbmk"), moduleCode.trimmed()}});
        return bringOrStart(folder, status);
    } catch (const settings::SettingsError &e) {
        core::ShowMessageOK(e.message());
        return false;
    }
}

bool handOffPrepayment(const QString &ssqr, const QString &sszr, const StatusSink &status)
{
    try {
        const QString folder = checkedFolder();
        if (folder.isEmpty())
            return false;
        const ClientUser user = firstClientUser();
        if (!user.error.isEmpty())
            core::ShowMessageOK(user.error);
        else if (!user.found)
            core::ShowMessageOK(kCallFailed);
        if (user.name.isEmpty())
            core::ShowMessageOK(kCallFailed);
        writeValues({{QStringLiteral("sfend"), QStringLiteral("N")},
                     {QStringLiteral("tbrq"), today()},
                     {QStringLiteral("ssqr"), ssqr},
                     {QStringLiteral("sszr"), sszr},
                     {QStringLiteral("jbr"), user.name},
                     {QStringLiteral("pass"), user.password},
                     {QStringLiteral("dzsbmk"), QStringLiteral("51ZOVO")}});
        return bringOrStart(folder, status);
    } catch (const settings::SettingsError &e) {
        core::ShowMessageOK(e.message());
    }
    return false;
}

QString fileFilingDone(const QString &path)
{
    return QStringLiteral("软盘申报数据文件:") + QDir::toNativeSeparators(path) + QStringLiteral("生成成功！");
}

QString networkFilingOutcome(const QStringList &written, const QStringList &kept, const QString &failed, bool handedOver)
{
    const bool success = failed.isEmpty();
    if (success && written.isEmpty() && kept.isEmpty())
        return QString();
    const QString done = written.join(QStringLiteral("、"));
    // A report the user chose not to replace is named too: the client goes
    // on with what was entered there before.
    const QString notReplaced = kept.isEmpty() ? QString()
                                               : kept.join(QStringLiteral("、"))
            + QStringLiteral("没有覆盖，没有写入电子申报系统，电子申报系统中仍是以前录入的数据");
    const QString andNotReplaced = notReplaced.isEmpty() ? QString() : QStringLiteral("；") + notReplaced;
    if (!success) {
        QString text = QStringLiteral("网上申报没有完成：") + failed + QStringLiteral("没有写入电子申报系统");
        if (!written.isEmpty())
            text += QStringLiteral("（") + done + QStringLiteral("已写入）");
        return text + andNotReplaced + QStringLiteral("，电子申报系统没有启动。");
    }
    if (written.isEmpty())
        return QStringLiteral("网上申报没有写入任何数据：") + notReplaced
            + (handedOver ? QStringLiteral("。") : QStringLiteral("；电子申报系统没有启动。"));
    if (handedOver)
        return QStringLiteral("网上申报成功：") + done + QStringLiteral("已写入电子申报系统") + andNotReplaced
            + QStringLiteral("，请在电子申报系统中继续申报。");
    return QStringLiteral("网上申报数据已写入电子申报系统（") + done + QStringLiteral("）") + andNotReplaced
        + QStringLiteral("，但电子申报系统没有启动，请手工启动电子申报系统继续申报。");
}

} // namespace filingdb
