// Start-up: one copy per user, splash, login, and the message loop only after a login.

#include "apppaths.h"
#include "corekit.h"
#include "dialogservice.h"
#include "login.h"
#include "mainwindow.h"
#include "shellapp.h"
#include "singleinstance.h"
#include "shelltestkit.h"
#include "testkit.h"
#include "updatemgr.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

using namespace core;
using namespace shelltest;


class TestStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    QString runtimeDir;
    QStringList shownWindows;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            shownWindows << watched->objectName();
        return false;
    }

    // Starts the program and cancels its login; notes the years the login
    // offered and how many boxes came before it. Answers the program's end.
    int startAndCancelTheLogin(int *boxesBeforeTheLogin, QStringList *years)
    {
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [this, boxesBeforeTheLogin, years] {
                 *boxesBeforeTheLogin = int(sb->boxes.texts().size());
                 auto *login = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
                 for (int i = 0; i < login->cxNd->count(); ++i)
                     *years << login->cxNd->itemText(i);
                 login->cancelClicked();
             });
        return shell::runTaxDesk(*qApp, {0});
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        g_timedOut = false;
        shownWindows.clear();
        sb = std::make_unique<testkit::Sandbox>();
        useSandboxServer(*sb);
        runtimeDir = sb->runtimeDir();
        qApp->installEventFilter(this);
    }
    void cleanup()
    {
        qApp->removeEventFilter(this);
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
        resetLoginState();
    }

    void cancelledLoginEndsWithoutTheMainWindow()
    {
        sb->makeYearDb(2009);
        bool splashGone = false;
        bool progressHidden = false;
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [&] {
                 splashGone = true;
                 for (QWidget *w : QApplication::topLevelWidgets())
                     if (w->objectName() == QLatin1String("frm_SdsSplash"))
                         splashGone = false;
                 auto *progress = qobject_cast<QWidget *>(FindAppComponent(QStringLiteral("Frm_Progress")));
                 progressHidden = progress && !progress->isVisible();
                 qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->cancelClicked();
             });
        const int rc = shell::runTaxDesk(*qApp, {0});
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QVERIFY(splashGone);
        QVERIFY(progressHidden);
        QVERIFY(shownWindows.contains(QStringLiteral("frm_SdsSplash")));
        QVERIFY(!shownWindows.contains(QStringLiteral("Frm_QyTaxHub")));
        QVERIFY(!GVb_Dlpd);
        QVERIFY(!FindAppComponent(QStringLiteral("Frm_QyTaxHub")));
        QVERIFY(!FindAppComponent(QStringLiteral("FrmSdsLogin")));
    }

    void loginRunsTheMainWindowUntilItCloses()
    {
        sb->makeYearDb(2009);
        {
            sqlsrv::SqlConnection c;
            c.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO2009")));
            c.open();
            c.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM) values (4,'120000000000004','丁公司',1)"));
        }
        QString status;
        sb->boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [&] {
                 qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->okClicked();
                 when([] { return visibleForm("Frm_QyTaxHub") != nullptr; },
                      [&] {
                          auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                          status = main->statusText();
                          main->close();
                      });
             });
        QElapsedTimer t;
        t.start();
        const int rc = shell::runTaxDesk(*qApp, {300});
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QVERIFY(t.elapsed() >= 300);   // the splash stays its time
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 4);
        QCOMPARE(status, QStringLiteral("企业：[120000000000004] 丁公司\n汇算年度:2009"));
        QCOMPARE(GVs_NsrMc, QStringLiteral("丁公司"));
        // Qt's own widgets are Chinese; the program's dates keep their form.
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        QCOMPARE(shell::dateText(QDate(2009, 1, 5)), QStringLiteral("2009-01-05"));
    }

    // After the start-up's format step, the file dialog the program shows
    // (Qt's own, where the system offers none) is Chinese: the kind of a
    // folder, the column headers and labels; file dates in the program's form
    // "yyyy-MM-dd"; the widgets' own dates Chinese. Numbers a widget writes
    // stay as the C locale writes them (no thousands separator).
    void qtsOwnWidgetsAreChinese()
    {
        shell::fixFormats();
        const QString dir = sb->root() + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/账册")));
        {
            QFile f(dir + QStringLiteral("/a.xlsx"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            QVERIFY(f.flush());   // a later flush would stamp the file again
            QVERIFY(f.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(9, 30)), QFileDevice::FileModificationTime));
        }
        QString kind, date, typeHeader, lookIn;
        when([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
             [&] {
                 auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                 auto *files = dialog->findChild<QFileSystemModel *>();
                 QAbstractProxyModel *shown = dialog->proxyModel();
                 if (files && shown) {
                     // The folder is read in the background.
                     QElapsedTimer t;
                     t.start();
                     while (files->rowCount(files->index(dir)) < 2 && t.elapsed() < 10000)
                         QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                     kind = shown->mapFromSource(files->index(dir + QStringLiteral("/账册"), 2)).data().toString();
                     date = shown->mapFromSource(files->index(dir + QStringLiteral("/a.xlsx"), 3)).data().toString();
                     typeHeader = files->headerData(2, Qt::Horizontal).toString();
                 }
                 if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel")))
                     lookIn = label->text();
                 dialog->reject();
             });
        desk::QtDialogService real;
        QCOMPARE(real.saveFileName(nullptr, QStringLiteral("导出"), dir + QStringLiteral("/附表一.xlsx"),
                                   QStringLiteral("Excel文件(*.xlsx)|*.xlsx")),
                 QString());
        QVERIFY(!g_timedOut);
        QCOMPARE(kind, QStringLiteral("文件夹"));
        QCOMPARE(date, QStringLiteral("2026-12-14 09:30"));
        QCOMPARE(typeHeader, QStringLiteral("类型"));
        QCOMPARE(lookIn, QStringLiteral("查找范围："));

        QWidget widget;
        QCOMPARE(widget.locale().toString(QDate(2026, 12, 14), QLocale::LongFormat), QStringLiteral("2026年12月14日星期一"));
        QCOMPARE(widget.locale().monthName(12), QStringLiteral("十二月"));
        QCOMPARE(widget.locale().toString(1234567.5, 'f', 2), QStringLiteral("1234567.50"));
        QCOMPARE(widget.locale().toString(-1234567), QStringLiteral("-1234567"));
    }

    // A settings file with a line that cannot be read is told at start-up,
    // before the login: which file, which line, and what is still used.
    void aDamagedSettingsLineIsToldAtStartUp()
    {
        if (testkit::onServer())
            QSKIP("the settings file written here names the embedded engine's data folder");
        sb->makeYearDb(2009);
        // Line 5 cannot be read; the data folder on line 4 is still used.
        sb->writeFile(QFileInfo(sb->settingsFile()).fileName(),
                      "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TaxDesk\\Server]\r\n"
                      "\"DataFolder\"=\"" + sb->dataDir().toUtf8() + "\"\r\n"
                      "\"Count\"=dword:zz\r\n");
        sb->boxes.expect(QStringLiteral("第 5 行"));
        int boxesBeforeTheLogin = -1;
        QStringList years;
        QCOMPARE(startAndCancelTheLogin(&boxesBeforeTheLogin, &years), 0);
        QVERIFY(!g_timedOut);
        QCOMPARE(boxesBeforeTheLogin, 1);
        const QString told = sb->boxes.texts().value(0);
        QVERIFY2(told.contains(sb->settingsFile()) && told.contains(QStringLiteral("其余能读出的 1 项设置照常使用")),
                 qPrintable(told));
        // What could be read is used: the login lists the data folder's year.
        QVERIFY2(years.contains(QStringLiteral("2009")), qPrintable(years.join(QLatin1Char(','))));
    }

    // The database login's password in a settings file other users of the
    // machine may read is told at start-up, before the login, as PostgreSQL's
    // own client tells of such a password file; the settings are used all
    // the same. A file its owner alone may read is not told.
    void aPasswordOthersMayReadIsToldAtStartUp_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");
        QTest::newRow("everyone may read it") << 0644 << "0644";
        QTest::newRow("its group may read it") << 0640 << "0640";
        QTest::newRow("its owner alone") << 0600 << QString();
    }
    void aPasswordOthersMayReadIsToldAtStartUp()
    {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        sb->makeYearDb(2009);
        const QString key = QStringLiteral("SOFTWARE\\TaxDesk\\Server");
        settings::SettingsStore &store = settings::SettingsStore::global();
        QString password = store.readString(settings::Root::LocalMachine, key, QStringLiteral("DbPassword"));
        if (password.isEmpty()) {   // the embedded engine's sandbox keeps no login
            password = QStringLiteral("Office-Secret-42");
            store.writeString(settings::Root::LocalMachine, key, QStringLiteral("DbPassword"), password);
        }
        // As an office may have written it by hand.
        QVERIFY(::chmod(QFile::encodeName(store.filePath()).constData(), mode_t(mode)) == 0);
        if (!shown.isEmpty())
            sb->boxes.expect(QStringLiteral("DbPassword"));
        int boxesBeforeTheLogin = -1;
        QStringList years;
        QCOMPARE(startAndCancelTheLogin(&boxesBeforeTheLogin, &years), 0);
        QVERIFY(!g_timedOut);
        QCOMPARE(boxesBeforeTheLogin, shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            const QString told = sb->boxes.texts().value(0);
            QCOMPARE(told, QStringLiteral("设置文件 %1 中保存着数据库登录的密码（DbPassword），但本机的其他用户也能读取这个文件"
                                          "（权限 %2）。请把它改为只有本人可以读写（权限 0600，例如执行 chmod 600 %1）。"
                                          "程序照常使用其中的设置。")
                               .arg(QDir::toNativeSeparators(store.filePath()), shown));
            QVERIFY(!told.contains(password));
        }
        // The settings are used: the login lists the server's year.
        QVERIFY2(years.contains(QStringLiteral("2009")), qPrintable(years.join(QLatin1Char(','))));
    }

    // A copy of a database cut off by a kill (the updater's dump, the
    // program's backup) leaves its ".part" behind: the next start removes
    // it. A finished copy stays, and so does the ".part" of a copy another
    // program is making at that moment (it holds it locked while it writes).
    void aCopyCutOffIsClearedAwayAtTheNextStart()
    {
        sb->makeYearDb(2009);
        const QString backups = desk::userFolder(QStringLiteral("BACKUP"));
        // What a kill left: the dump written so far under its unfinished name.
        const QString cutOff = backups + QStringLiteral("/KOVA_ZOVO2009_20100510083000_update.dump.part");
        sb->writeFile(QDir(sb->root()).relativeFilePath(cutOff), QByteArray("PGDMP") + QByteArray(4096, '\x01'));
        const QString finished = backups + QStringLiteral("/KOVA_ZOVO2009_20100509170000_update.dump");
        sb->writeFile(QDir(sb->root()).relativeFilePath(finished), QByteArray("PGDMP") + QByteArray(8192, '\x02'));
        // Another program's copy, still being made.
        const QString making = backups + QStringLiteral("/KOVA_ZOVO2009_20100510090000.bak.part");
        sb->writeFile(QDir(sb->root()).relativeFilePath(making), QByteArray(1024, '\x03'));
        const int held = ::open(QFile::encodeName(making).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0);
        auto release = qScopeGuard([held] { ::close(held); });
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [] { qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->cancelClicked(); });
        QCOMPARE(shell::runTaxDesk(*qApp, {0}), 0);
        QVERIFY(!g_timedOut);
        QVERIFY(!QFileInfo::exists(cutOff));
        QCOMPARE(QFileInfo(finished).size(), qint64(5 + 8192));
        QCOMPARE(QFileInfo(making).size(), qint64(1024));
    }

    // An update killed while it swapped the program's files: one package file
    // is new, the manifest beside it still old. The start tells the user to
    // run the updater, the loader's refusal says the same, and once the
    // updater has undone the swap both are quiet again.
    void anUpdateCutOffMidSwapIsToldAtStartUp()
    {
        sb->makeYearDb(2009);
        const QString packages = sb->programDir() + QStringLiteral("/bpl");
        const QString work = sb->programDir() + QStringLiteral("/update");
        const QString library = packages + QStringLiteral("/libProbePkgA.so");
        const QString manifest = packages + QStringLiteral("/packages.sha256");
        // Installed: a package file of its own, listed in the folder's manifest.
        const QString built = QFileInfo(library).canonicalFilePath();
        QVERIFY(QFile::remove(library));
        QVERIFY(QFile::copy(built, library));
        auto listing = [](const QString &file) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + "  libProbePkgA.so\n";
        };
        sb->writeFile(QStringLiteral("program/bpl/packages.sha256"), listing(library));
        QString message;
        QVERIFY2(core::Load_bpl(QStringLiteral("ProbePkgA.bpl"), message), qPrintable(message));
        core::unLoad_bpl(QStringLiteral("ProbePkgA.bpl"));

        // The update put both new files in beside their targets, wrote its
        // journal and had swapped the package file when it was killed.
        {
            QFile f(built);
            QVERIFY(f.open(QIODevice::ReadOnly));
            sb->writeFile(QStringLiteral("program/bpl/libProbePkgA.so.patchnew"), f.readAll() + QByteArray(64, '\0'));
        }
        sb->writeFile(QStringLiteral("program/bpl/packages.sha256.patchnew"), listing(library + QStringLiteral(".patchnew")));
        const QString kept = upd::rollbackFolder(work) + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(kept));
        QString why;
        QVERIFY2(upd::writeJournal(work,
                                   {{library, library + QStringLiteral(".patchnew"), kept + QStringLiteral("/0"), QString()},
                                    {manifest, manifest + QStringLiteral(".patchnew"), kept + QStringLiteral("/1"), QString()}},
                                   &why),
                 qPrintable(why));
        QVERIFY(QFile::rename(library, kept + QStringLiteral("/0")));
        QVERIFY(QFile::rename(library + QStringLiteral(".patchnew"), library));

        // The next start tells what to do before the login.
        sb->boxes.expect(QStringLiteral("上次更新没有完成"));
        int boxesBeforeTheLogin = -1;
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [&] {
                 boxesBeforeTheLogin = int(sb->boxes.texts().size());
                 qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->cancelClicked();
             });
        QCOMPARE(shell::runTaxDesk(*qApp, {0}), 0);
        QVERIFY(!g_timedOut);
        QCOMPARE(boxesBeforeTheLogin, 1);
        const QString told = sb->boxes.texts().value(0);
        QVERIFY2(told.contains(QStringLiteral("运行程序目录中的升级程序PatchRunner")) && told.contains(QStringLiteral("完成或撤销")),
                 qPrintable(told));

        // The half-updated package is refused with the same advice, not "reinstall".
        QVERIFY(!core::Load_bpl(QStringLiteral("ProbePkgA.bpl"), message));
        QVERIFY2(message.contains(QStringLiteral("已损坏")) && message.contains(QStringLiteral("升级程序PatchRunner"))
                     && !message.contains(QStringLiteral("请重新安装")),
                 qPrintable(message));

        // The updater's next start undoes the swap; the program starts quietly
        // and loads the package again.
        QCOMPARE(upd::undoInterruptedUpdate(work, &why), upd::Interrupted::Undone);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; },
             [&] { qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->cancelClicked(); });
        QCOMPARE(shell::runTaxDesk(*qApp, {0}), 0);
        QVERIFY(!g_timedOut);
        QCOMPARE(sb->boxes.texts().size(), 1);
        QVERIFY2(core::Load_bpl(QStringLiteral("ProbePkgA.bpl"), message), qPrintable(message));
        core::unLoad_bpl(QStringLiteral("ProbePkgA.bpl"));
    }

    void secondCopyEndsSilently()
    {
        sb->makeYearDb(2009);
        QLockFile running(shell::SingleInstance::lockFolder() + QStringLiteral("/TlyXtdl.lock"));
        QVERIFY(running.tryLock(0));
        QVERIFY(shell::SingleInstance::lockFolder().startsWith(runtimeDir));
        const int rc = shell::runTaxDesk(*qApp, {0});
        QCOMPARE(rc, 0);
        QVERIFY(shownWindows.isEmpty());
        QVERIFY(!FindAppComponent(QStringLiteral("Frm_QyTaxHub")));
        QVERIFY(running.isLocked());
    }

    void lockOfAGoneProcessIsTakenOver()
    {
        // A lock file naming a process that does not run.
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted(5000));
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        const QString path = shell::SingleInstance::lockFolder() + QStringLiteral("/TlyXtdl.lock");
        QByteArray content;
        {
            QLockFile own(path);
            QVERIFY(own.tryLock(0));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
            own.unlock();
        }
        content = QByteArray::number(pid) + content.mid(content.indexOf('\n'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        shell::SingleInstance instance(QStringLiteral("TlyXtdl"));
        QCOMPARE(instance.acquire(), shell::SingleInstance::Result::Acquired);
        shell::SingleInstance second(QStringLiteral("TlyXtdl"));
        QCOMPARE(second.acquire(), shell::SingleInstance::Result::AlreadyRunning);
    }

    void twoProgramsOnlyOneRuns()
    {
        sb->makeYearDb(2009);
        const QString program = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/TaxDesk");
        QVERIFY(QFile::exists(program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("TAXDESK_SETTINGS"), sb->settingsFile());
        env.insert(QStringLiteral("TAXDESK_DATA_DIR"), sb->dataDir());

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted(10000));
        const QString lock = runtimeDir + QStringLiteral("/TlyXtdl.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 15000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForStarted(10000));
        const bool ended = second.waitForFinished(10000);
        if (!ended)
            second.kill();
        const bool firstRuns = first.state() == QProcess::Running;
        first.kill();
        first.waitForFinished(5000);
        second.waitForFinished(5000);
        QVERIFY(ended);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(firstRuns);

        // The killed copy's lock is taken over by the next one.
        shell::SingleInstance next(QStringLiteral("TlyXtdl"));
        QCOMPARE(next.acquire(), shell::SingleInstance::Result::Acquired);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
