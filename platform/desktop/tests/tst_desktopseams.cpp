// The seams that keep the program testable: message boxes, dialogs, launches, folders.

#include "apppaths.h"
#include "dialogservice.h"
#include "launcher.h"
#include "messageservice.h"
#include "scriptedmessages.h"
#include "testkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestDesktopSeams : public QObject {
    Q_OBJECT

private slots:
    void realBoxClosedWithoutAChoiceAnswersItsEscape_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(desk::BoxButtons::Ok) << 1;
        QTest::newRow("ok/cancel") << int(desk::BoxButtons::OkCancel) << 2;
        QTest::newRow("yes/no") << int(desk::BoxButtons::YesNo) << 2;
        QTest::newRow("yes/no/cancel") << int(desk::BoxButtons::YesNoCancel) << 3;
    }
    void realBoxClosedWithoutAChoiceAnswersItsEscape()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        // The one place a real box is shown: it is closed by a timer, as a
        // user closing the window would.
        QTimer::singleShot(0, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        desk::QtMessageService real;
        desk::BoxRequest r;
        r.text = QStringLiteral("确定？");
        r.caption = QStringLiteral("提示");
        r.buttons = desk::BoxButtons(buttons);
        QCOMPARE(real.show(r), answer);
    }

    void realBoxHonoursTheDefaultButton()
    {
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
                QCOMPARE(box->icon(), QMessageBox::Question);
                box->defaultButton()->click();
            }
        });
        desk::QtMessageService real;
        desk::BoxRequest r{QStringLiteral("清空？"), QStringLiteral("提示"), desk::BoxIcon::Question, desk::BoxButtons::YesNo, 2};
        QCOMPARE(real.show(r), 2);
    }

    void scriptAnswersAndReportsStrayBoxes()
    {
        desk::ScriptedMessages script;
        script.expect(QStringLiteral("保存"), 2);
        desk::BoxRequest r{QStringLiteral("保存失败！"), QStringLiteral("提示"), desk::BoxIcon::Question, desk::BoxButtons::OkCancel, 1};
        QCOMPARE(desk::messages().show(r), 2);
        QVERIFY(script.problems().isEmpty());
        // A box nobody expected gets its escape answer and is reported.
        r.text = QStringLiteral("意外");
        r.buttons = desk::BoxButtons::YesNoCancel;
        QCOMPARE(desk::messages().show(r), 3);
        QVERIFY(script.problems().contains(QStringLiteral("意外")));
        script.expect(QStringLiteral("never"));
        QVERIFY(script.problems().contains(QStringLiteral("never")));
        {
            desk::ScriptedMessages inner;   // nested scripts restore the outer one
            inner.allowAny(1);
            desk::messages().show(r);
            QCOMPARE(inner.shown().size(), 1);
        }
        QCOMPARE(&desk::messages(), static_cast<desk::MessageService *>(&script));
    }

    void filtersAndDialogsAndLaunches()
    {
        QCOMPARE(desk::qtFilter(QStringLiteral("Excel文件(*.xlsx)|*.xlsx")), QStringLiteral("Excel文件(*.xlsx)"));
        QCOMPARE(desk::qtFilter(QStringLiteral("文本|*.txt|全部(*.*)|*.*")), QStringLiteral("文本(*.txt);;全部(*.*)"));
        QCOMPARE(desk::qtFilter(QStringLiteral("Images (*.png)")), QStringLiteral("Images (*.png)"));

        desk::ScriptedDialogs dialogs;
        dialogs.answerFile(QStringLiteral("/tmp/out.xlsx"));
        QCOMPARE(desk::dialogs().saveFileName(nullptr, QStringLiteral("导出"), QString(), QString()), QStringLiteral("/tmp/out.xlsx"));
        QCOMPARE(desk::dialogs().openFileName(nullptr, QStringLiteral("打开"), QString(), QString()), QString());   // cancelled
        QVERIFY(!desk::dialogs().printSetup(nullptr, nullptr));
        QCOMPARE(dialogs.requests(), QStringList({QStringLiteral("save:导出"), QStringLiteral("open:打开"), QStringLiteral("print")}));

        desk::RecordingLauncher launches;
        QVERIFY(desk::launcher().openUrl(QUrl(QStringLiteral("https://example.com/fg/fg_list.asp?sz=05"))));
        QVERIFY(!desk::launcher().openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!desk::launcher().openUrl(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(desk::launcher().start(QStringLiteral("PatchRunner"), {}));
        QCOMPARE(launches.launches.size(), 2);
        QCOMPARE(launches.launches.at(1).target, QStringLiteral("PatchRunner"));
    }

    void writableFolderFallsBackWhenTheProgramFolderIsReadOnly()
    {
        testkit::Sandbox sb;
        const QString ro = sb.root() + QStringLiteral("/ro");
        QDir().mkpath(ro);
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        desk::setProgramFolder(ro);
        QCOMPARE(desk::programFile(QStringLiteral("Template\\a.txt")), ro + QStringLiteral("/Template/a.txt"));
        const QString w = desk::writableFolder(QStringLiteral("BACKUP"));
        const bool runningAsRoot = QFileInfo(ro).isWritable();
        if (runningAsRoot)
            QCOMPARE(w, ro + QStringLiteral("/BACKUP"));
        else
            QVERIFY(!w.startsWith(ro));
        QVERIFY(QFileInfo(w).isDir());
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        desk::setProgramFolder(sb.programDir());
        QCOMPARE(desk::writableFolder(QStringLiteral("BACKUP")), sb.programDir() + QStringLiteral("/BACKUP"));
    }
};

QTEST_MAIN(TestDesktopSeams)
#include "tst_desktopseams.moc"
