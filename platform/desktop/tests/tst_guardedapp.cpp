// An exception thrown by a slot or an event handler reaches the event loop:
// the program's application object tells it in a box and writes it to the
// diagnostic log, and the program goes on.

#include "diagnostics.h"
#include "scriptedmessages.h"
#include "testkit.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

class TestGuardedApp : public QObject {
    Q_OBJECT

    static QString logText()
    {
        QFile f(desk::diagnosticLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void errorFromAHandlerIsToldAndLogged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        QTest::newRow("click, database error") << "click" << "操作未能完成：起止日期必须是同一年度！"
                                               << "起止日期必须是同一年度！";
        QTest::newRow("queued call") << "queued" << "操作未能完成：起止日期必须是同一年度！"
                                     << "起止日期必须是同一年度！";
        QTest::newRow("not a standard exception") << "other" << "程序内部出错" << "(no text)";
    }
    void errorFromAHandlerIsToldAndLogged()
    {
        QFETCH(QString, how);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        QVERIFY(dynamic_cast<desk::GuardedApplication *>(QCoreApplication::instance()));
        testkit::Sandbox sb;
        QPushButton button(QStringLiteral("查询"));
        button.setObjectName(QStringLiteral("lb_Cx"));
        bool after = false;
        connect(&button, &QPushButton::clicked, this, [&] {
            if (how == QLatin1String("other"))
                throw 42;
            throw std::runtime_error("起止日期必须是同一年度！");
        });
        sb.boxes.expect(box);
        if (how == QLatin1String("queued")) {
            QTimer::singleShot(0, &button, [&] { button.click(); });
            QTimer::singleShot(0, &button, [&] { after = true; });
            QTRY_VERIFY(after);   // the loop went on after the error
        } else {
            button.show();
            QTest::mouseClick(&button, Qt::LeftButton);
            // A second error is told again: the application keeps working.
            sb.boxes.expect(box);
            QTest::mouseClick(&button, Qt::LeftButton);
        }
        QVERIFY2(sb.boxes.problems().isEmpty(), qPrintable(sb.boxes.problems()));
        const QString log = logText();
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("uncaught error in ")), qPrintable(log));
    }
};

int main(int argc, char **argv)
{
    desk::GuardedApplication app(argc, argv);
    TestGuardedApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapp.moc"
