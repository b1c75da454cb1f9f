// TaxDesk: the program's start. For now it opens the server's list of year
// databases and shows which ones it found; login and the main window follow.

#include "corekit.h"
#include "datafolder.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaxDesk"));

    QStringList lines;
    try {
        core::Init_DB(core::Get_ConnStr(QStringLiteral("."), QStringLiteral("master")));
        QString msg;
        core::Check_DB_Conn(msg);
        if (msg != QLatin1String("0")) {
            core::ShowMessageOK(msg);
            return 1;
        }
        core::Dataset q;
        core::ADO_Open(q, QStringLiteral("select name from sysdatabases where name like 'KOVA_ZOVO%' order by name"));
        for (q.first(); !q.eof(); q.next())
            lines << q.asString(QStringLiteral("name"));
    } catch (const std::exception &e) {
        core::ShowMessageOK(QString::fromUtf8(e.what()));
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tallyra所得税汇算软件"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("数据目录：%1").arg(sqlsrv::defaultDataFolder())));
    layout->addWidget(new QLabel(lines.isEmpty() ? QStringLiteral("未找到年度数据库")
                                                 : QStringLiteral("年度数据库：") + lines.join(QStringLiteral("、"))));
    window.resize(480, 160);
    window.show();
    const int rc = app.exec();
    core::shutdownDataModule();
    return rc;
}
