// The progress window family.

#include "corekit.h"
#include "progress.h"
#include "testkit.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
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

    // The whole line shows: one that is longer than the panel is wide (a
    // database's name in it) wraps inside the panel rather than being cut.
    void theWholeLineShows_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("database check") << "正在检查数据库" << "“KOVA_ZOVO2009”" << "，请稍候……";
        QTest::newRow("start-up") << "正在初始化数据" << "" << "请稍侯。。。。";
        QTest::newRow("accounts import") << "正在导入" << "财务数据" << ",请稍侯。。。。";
    }
    void theWholeLineShows()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, task);
        QFETCH(QString, suffix);
        core::ProgressWindow w(QStringLiteral("Frm_ProgressCw"), prefix, suffix);
        w.taskName = task;
        w.show();
        QLabel *line = nullptr;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->pixmap().isNull())
                line = l;
        QVERIFY(line);
        QCOMPARE(line->text(), prefix + task + suffix);
        // Laid out at its width, the text needs no more height than the label
        // has, and the label lies inside the window, right of the pictures.
        const int needed = line->wordWrap() ? line->heightForWidth(line->width()) : line->sizeHint().height();
        QVERIFY2(needed <= line->height(), qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(line->height())));
        if (!line->wordWrap())
            QVERIFY(line->sizeHint().width() <= line->width());
        const QRect inWindow(line->mapTo(&w, QPoint(0, 0)), line->size());
        QVERIFY2(QRect(QPoint(0, 0), w.size()).contains(inWindow), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow.x())
                                                                                 .arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
        QVERIFY(inWindow.left() >= 21 + 48);
    }

    // A wait for the check of a whole database file keeps the program's
    // windows painting; one that lasts says which database is checked.
    void fileCheckWait_data()
    {
        QTest::addColumn<int>("checkMs");
        QTest::newRow("check already ended") << -1;
        QTest::newRow("check still running") << 800;
    }
    void fileCheckWait()
    {
        QFETCH(int, checkMs);
        testkit::Sandbox sb;
        bool ended = checkMs < 0;
        QTimer end;
        end.setSingleShot(true);
        connect(&end, &QTimer::timeout, this, [&] { ended = true; });
        if (checkMs >= 0)
            end.start(checkMs);
        // Timers of the window that waits go on running.
        int ticks = 0;
        QTimer other;
        other.setInterval(20);
        connect(&other, &QTimer::timeout, this, [&] { ++ticks; });
        other.start();
        QString line;
        bool waitCursor = false;
        QTimer look;
        look.setInterval(50);
        connect(&look, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_FileCheck"))))
                if (w->isVisible())
                    line = w->text();
            waitCursor = waitCursor || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        look.start();
        shell::waitForFileCheck(QStringLiteral("KOVA_ZOVO2009"), sb.dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"),
                                [&] { return ended; });
        QVERIFY(ended);
        QVERIFY(!QApplication::overrideCursor());
        if (checkMs < 0) {
            QCOMPARE(line, QString());
            QCOMPARE(ticks, 0);
        } else {
            QCOMPARE(line, QStringLiteral("正在检查数据库“KOVA_ZOVO2009”，请稍候……"));
            QVERIFY(waitCursor);
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        }
        QTRY_VERIFY(!core::FindAppComponent(QStringLiteral("Frm_FileCheck")));
        TESTKIT_VERIFY_BOXES(sb);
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
