// The progress window family.

#include "corekit.h"
#include "progress.h"
#include "testkit.h"

#include <QLabel>
#include <QtTest>

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void lineOnShow_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("line");
        QTest::newRow("firm save") << "正在保存数据" << "请稍侯。。。。" << "" << "正在保存数据请稍侯。。。。";
        QTest::newRow("accounts import") << "正在导入" << ",请稍侯。。。。" << "财务数据" << "正在导入财务数据,请稍侯。。。。";
        QTest::newRow("fixed text") << "正在处理数据，请稍候 。。。" << "" << "" << "正在处理数据，请稍候 。。。";
    }
    void lineOnShow()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, task);
        QFETCH(QString, line);
        auto *w = new core::ProgressWindow(QStringLiteral("Frm_ProgressCw"), prefix, suffix);
        QPointer<core::ProgressWindow> guard(w);
        w->taskName = task;
        QVERIFY(w->text().isEmpty());
        w->show();
        QCOMPARE(w->text(), line);
        QCOMPARE(w->windowTitle(), QStringLiteral("Frm_RptProgress"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(core::FindAppComponent(QStringLiteral("frm_progresscw")), w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void picturesTakeTurns()
    {
        core::ProgressWindow w(QStringLiteral("Frm_Pro"), QStringLiteral("x"), QString());
        QCOMPARE(w.timer()->interval(), 300);
        QVERIFY(w.timer()->isActive());
        QList<QLabel *> pictures;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (!l->pixmap().isNull())
                pictures << l;
        QCOMPARE(pictures.size(), 4);
        for (int step = 1; step <= 8; ++step) {
            w.tick();
            QCOMPARE(w.frame(), step % 4);
            int shown = 0;
            for (int i = 0; i < 4; ++i)
                shown += pictures[i]->isVisibleTo(&w) ? 1 : 0;
            QCOMPARE(shown, 1);
            QVERIFY(pictures[step % 4]->isVisibleTo(&w));
        }
    }

    void shellShowAndHide()
    {
        testkit::Sandbox sb;
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_Progress")));
        shell::TFrm_Progress *w = shell::showProgress();
        QVERIFY(w->isVisible());
        QCOMPARE(w->text(), QStringLiteral("正在初始化数据请稍侯。。。。"));
        QCOMPARE(core::FindAppComponent(QStringLiteral("frm_progress")), w);
        // Showing again reuses the window that is there.
        QCOMPARE(shell::showProgress(), w);
        shell::hideProgress();
        QVERIFY(!core::FindAppComponent(QStringLiteral("frm_Progress")));
        // Hiding when none is shown is harmless; showing builds a new one.
        shell::hideProgress();
        shell::TFrm_Progress *again = shell::showProgress();
        QVERIFY(again->isVisible());
        shell::hideProgress();
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_Progress")));
        TESTKIT_VERIFY_BOXES(sb);
    }
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
