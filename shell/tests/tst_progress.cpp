// The progress window family.

#include "corekit.h"
#include "progress.h"
#include "filecheck.h"
#include "testkit.h"

#include <QApplication>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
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
    // windows painting; one that lasts says which database is checked. The
    // program's timers wait with it and fire once it is over.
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
        shell::runsDuringWaits(&end);   // stands for the check's thread
        end.setSingleShot(true);
        connect(&end, &QTimer::timeout, this, [&] { ended = true; });
        if (checkMs >= 0)
            end.start(checkMs);
        // A timer of the window that waits is held back.
        int ticks = 0;
        QTimer other;
        other.setInterval(20);
        connect(&other, &QTimer::timeout, this, [&] { ++ticks; });
        other.start();
        QString line;
        bool waitCursor = false;
        QTimer look;
        shell::runsDuringWaits(&look);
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
            QCOMPARE(ticks, 0);
            QTRY_VERIFY(ticks >= 1);   // fired once the wait was over
        }
        QTRY_VERIFY(!core::FindAppComponent(QStringLiteral("Frm_FileCheck")));
        TESTKIT_VERIFY_BOXES(sb);
    }

    // A wait for a database server (a slow or silent answer, the server's
    // dump) keeps the windows painting; once it lasts, a window says what
    // waits, unless a progress window of the work that waits (a save's)
    // already says the program is busy. The program's timers wait with it.
    void serverWait_data()
    {
        QTest::addColumn<bool>("workShowsItsOwn");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing else tells it") << false << "正在等待数据库服务器 db.office.lan:5432 答复，请稍候……";
        QTest::newRow("the save's own window") << true << "正在保存数据请稍侯。。。。";
    }
    void serverWait()
    {
        QFETCH(bool, workShowsItsOwn);
        QFETCH(QString, shown);
        testkit::Sandbox sb;
        QPointer<core::ProgressWindow> own;
        if (workShowsItsOwn) {
            own = new core::ProgressWindow(QStringLiteral("Frm_ProgressBar"), QStringLiteral("正在保存数据"),
                                           QStringLiteral("请稍侯。。。。"));
            own->show();
        }
        bool ended = false;
        QTimer end;
        shell::runsDuringWaits(&end);   // stands for the session's thread
        end.setSingleShot(true);
        connect(&end, &QTimer::timeout, this, [&] { ended = true; });
        end.start(1500);   // a wait that lasts more than a second
        int ticks = 0;
        QTimer other;
        other.setInterval(20);
        connect(&other, &QTimer::timeout, this, [&] { ++ticks; });
        other.start();
        QStringList lines;
        bool waitCursor = false;
        QTimer look;
        shell::runsDuringWaits(&look);
        look.setInterval(50);
        connect(&look, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<core::ProgressWindow *>(w); p && p->isVisible() && !lines.contains(p->text()))
                    lines << p->text();
            waitCursor = waitCursor || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        look.start();
        shell::waitForServer(QStringLiteral("正在等待数据库服务器 db.office.lan:5432 答复"), [&] { return ended; });
        QVERIFY(ended);
        QCOMPARE(lines, QStringList{shown});
        QVERIFY(waitCursor);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(ticks, 0);
        QTRY_VERIFY(ticks >= 1);   // fired once the wait was over
        QTRY_VERIFY(!core::FindAppComponent(QStringLiteral("Frm_ServerWait")));
        if (own)
            own->close();
        TESTKIT_VERIFY_BOXES(sb);
    }

    // A wait that may be stopped offers it after a few seconds, in the
    // waiting window over any other (the save's own): how long it has
    // waited and 停止等待. The person's click stops it once; meanwhile a click
    // or a key elsewhere does nothing, and Escape leaves the window up.
    void serverWaitOffersToStop()
    {
        testkit::Sandbox sb;
        QPointer<core::ProgressWindow> own = new core::ProgressWindow(QStringLiteral("Frm_ProgressBar"), QStringLiteral("正在保存数据"),
                                                                       QStringLiteral("请稍侯。。。。"));
        own->show();
        QWidget elsewhere;
        auto *other = new QPushButton(QStringLiteral("确定"), &elsewhere);
        int otherClicks = 0;
        connect(other, &QPushButton::clicked, this, [&] { ++otherClicks; });
        elsewhere.show();
        int stops = 0;
        qint64 stoppedAt = -1;
        QElapsedTimer since;
        qint64 offeredAfter = -1;
        QString line, note;
        QTimer person;
        shell::runsDuringWaits(&person);   // what the person does meanwhile
        person.setInterval(50);
        connect(&person, &QTimer::timeout, this, [&] {
            auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_ServerWait")));
            if (!w || !w->isVisible() || !w->button() || stops > 0)
                return;
            if (offeredAfter < 0) {
                offeredAfter = since.elapsed();
                line = w->text();
                QTest::mouseClick(other, Qt::LeftButton);
                QTest::keyClick(w, Qt::Key_Escape);
                return;
            }
            if (since.elapsed() < offeredAfter + 1500)
                return;
            note = w->note();
            QVERIFY(w->isVisible());
            QTest::mouseClick(w->button(), Qt::LeftButton);
            QTest::mouseClick(w->button(), Qt::LeftButton);   // a second click does nothing more
            QCOMPARE(w->button()->text(), QStringLiteral("正在停止……"));
        });
        person.start();
        since.start();
        // The work ends a moment after it was asked to stop.
        shell::waitForServer(QStringLiteral("正在等待数据库服务器 db.office.lan:5432 答复"),
                             [&] { return stoppedAt >= 0 && since.elapsed() >= stoppedAt + 200; },
                             [&] {
                                 ++stops;
                                 stoppedAt = since.elapsed();
                             });
        QVERIFY2(offeredAfter >= shell::kOfferStopAfterMs && offeredAfter < shell::kOfferStopAfterMs + 2000,
                 qPrintable(QString::number(offeredAfter)));
        QCOMPARE(line, QStringLiteral("正在等待数据库服务器 db.office.lan:5432 答复，请稍候……"));
        QVERIFY2(note == QStringLiteral("已等待6秒") || note == QStringLiteral("已等待7秒"), qPrintable(note));
        QCOMPARE(stops, 1);
        QCOMPARE(otherClicks, 0);
        QVERIFY(!QApplication::overrideCursor());
        QTRY_VERIFY(!core::FindAppComponent(QStringLiteral("Frm_ServerWait")));
        // Without a way to stop, nothing is offered.
        since.restart();
        bool offered = false;
        QTimer look;
        shell::runsDuringWaits(&look);
        look.setInterval(50);
        connect(&look, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_ServerWait"))))
                offered = offered || w->button();
        });
        look.start();
        shell::waitForServer(QStringLiteral("正在等待数据库服务器 db.office.lan:5432 答复"),
                             [&] { return since.elapsed() >= 6000; });
        QVERIFY(!offered);
        own->close();
        TESTKIT_VERIFY_BOXES(sb);
    }

    // While a statement waits for its file's check or for another
    // workstation's lock, the windows keep painting and the wait is shown,
    // but nothing runs a statement on the connection in the middle of it: a
    // timer that fires meanwhile runs its handler once the wait is over, a
    // call queued meanwhile is refused the connection, and a request to close
    // a window is made again afterwards.
    void nothingUsesTheConnectionDuringAWait_data()
    {
        QTest::addColumn<bool>("forTheCheck");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the file's check") << true << "正在检查数据库“Y”，请稍候……";
        QTest::newRow("another workstation's lock") << false << "数据库“Y”正被其他工作站使用，正在等待……";
    }
    void nothingUsesTheConnectionDuringAWait()
    {
        QFETCH(bool, forTheCheck);
        QFETCH(QString, shown);
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table t(a integer)")));
            QVERIFY(q.exec(QStringLiteral("insert into t values (1)")));
            QVERIFY(q.exec(QStringLiteral("create table w(x text)")));
            QVERIFY(q.exec(QStringLiteral("insert into w values ('a'), ('b')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        sqlsrv::SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        sqlsrv::setWholeFileWait(shell::waitForFileCheck);
        sqlsrv::setLockWait(shell::waitForLock);
        QStringList order;
        QString seen;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-workstation"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery reading(other);
            if (forTheCheck) {
                QVERIFY(!sqlsrv::checkWholeFileInBackground(c));
                // The check cannot read the file until the other workstation's commit.
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin exclusive")));
            } else {
                QVERIFY(reading.exec(QStringLiteral("begin")));
                QVERIFY(reading.exec(QStringLiteral("select * from w")) && reading.next());
            }
            // The other workstation lets go after a while (its own program, not ours).
            QTimer release;
            shell::runsDuringWaits(&release);
            release.setSingleShot(true);
            connect(&release, &QTimer::timeout, this, [&] {
                reading.finish();
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("commit")));
                order << QStringLiteral("released");
            });
            QTimer look;
            shell::runsDuringWaits(&look);
            look.setInterval(20);
            connect(&look, &QTimer::timeout, this, [&] {
                for (const char *name : {"Frm_FileCheck", "Frm_LockWait"})
                    if (auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QLatin1String(name))))
                        if (w->isVisible())
                            seen = w->text();
            });
            const auto write = [&](int value, const QString &who) {
                try {
                    c.exec(QStringLiteral("insert into t values (?)"), {value});
                    order << who + QStringLiteral(" wrote");
                } catch (const sqlsrv::DbError &e) {
                    order << who + QStringLiteral(" refused: ") + e.message();
                }
            };
            QTimer::singleShot(30, this, [&] { write(10, QStringLiteral("timer")); });
            QMetaObject::invokeMethod(this, [&] { write(20, QStringLiteral("queued call")); }, Qt::QueuedConnection);
            QWidget window;
            window.show();
            QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
            release.start(400);
            look.start();
            write(2, QStringLiteral("the statement"));
            QVERIFY(window.isVisible());
            look.stop();
            QTRY_VERIFY(order.size() == 4);
            QTRY_VERIFY(!window.isVisible());
            reading = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        sqlsrv::setWholeFileWait({});
        sqlsrv::setLockWait({});
        QCOMPARE(order, QStringList({QStringLiteral("queued call refused: ") + c.waitingText(), QStringLiteral("released"),
                                     QStringLiteral("the statement wrote"), QStringLiteral("timer wrote")}));
        QCOMPARE(seen, shown);
        QSqlQuery q = c.exec(QStringLiteral("select group_concat(a) from (select a from t order by a)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1,2,10"));
        QTRY_VERIFY(!core::FindAppComponent(QStringLiteral("Frm_FileCheck")) && !core::FindAppComponent(QStringLiteral("Frm_LockWait")));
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
