#include "diagnostics.h"

#include "apppaths.h"
#include "messageservice.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcDiagnostics, "taxdesk.diagnostics")

namespace desk {

QString diagnosticLogPath()
{
    // The user's own folder, as the other logs: it holds database texts and
    // file paths, and nothing is written beside the program.
    return userFolder(QStringLiteral("Log")) + QStringLiteral("/diagnostic.log");
}

void logDiagnostic(const QString &text)
{
    qCWarning(lcDiagnostics).noquote() << text;
    QFile f(diagnosticLogPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + text)
                                .toUtf8()
                                .replace('\n', ' ')
        + '\n';
    f.write(line);
}

void reportUncaughtError(const QString &what, const QString &where)
{
    logDiagnostic(QStringLiteral("uncaught error%1: %2")
                      .arg(where.isEmpty() ? QString() : QStringLiteral(" in ") + where,
                           what.isEmpty() ? QStringLiteral("(no text)") : what));
    BoxRequest box;
    box.text = what.isEmpty() ? QStringLiteral("操作未能完成，程序内部出错。详细情况已记入诊断日志。")
                              : QStringLiteral("操作未能完成：") + what;
    box.caption = QStringLiteral("提示");
    box.icon = BoxIcon::Warning;
    box.buttons = BoxButtons::Ok;
    messages().show(box);
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    auto where = [&] {
        if (!receiver)
            return QString();
        const QString name = receiver->objectName();
        return QString::fromLatin1(receiver->metaObject()->className())
            + (name.isEmpty() ? QString() : QLatin1Char(' ') + name)
            + QStringLiteral(" (event %1)").arg(event ? int(event->type()) : 0);
    };
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportUncaughtError(QString::fromUtf8(e.what()), where());
    } catch (...) {
        reportUncaughtError(QString(), where());
    }
    return false;
}

} // namespace desk
