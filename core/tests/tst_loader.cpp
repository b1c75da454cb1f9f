// The module loader over real shared libraries from the package folder.

#include "apppaths.h"
#include "corekit.h"
#include "testkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

using namespace core;

// Runs the package loader against real shared libraries. Each test gets a fresh testkit::Sandbox,
// the package path is reset to the relative bpl/ folder, and login state is reset. After each
// test, cleanup unloads every occupied table slot, deletes the registered components and checks
// the message boxes shown. The tests cover case-insensitive reuse of packages and open forms,
// failure messages, and the fixed slot table filling and freeing. They also cover refusing
// packages that are damaged or missing from the SHA-256 manifest, re-checking changed files,
// checks run ahead off Qt's global pool, and package clean-up on unload.
class TestLoader : public QObject {
    Q_OBJECT

private:
    // Created in init and dropped in cleanup, so the files written and the box expectations belong
    // to one test only.
    std::unique_ptr<testkit::Sandbox> sb;

    // Tears down the loader state the tests share. It unloads each occupied slot of GVs_Bpllist by
    // the name stored there, then deletes the components FormRegistry still holds. The next test
    // then starts with an empty table and no forms a test forgot to free.
    void unloadAll()
    {
        // Empty entries are free slots; only occupied ones are unloaded.
        for (int i = 0; i < kBplSlots; ++i)
            if (!GVs_Bpllist[i].isEmpty())
                unLoad_bpl(GVs_Bpllist[i]);
        // Catches forms a test left open after a failed check returned early.
        for (QObject *o : FormRegistry::instance().components())
            delete o;
    }

private slots:
    void init()
    {
        // A new sandbox for each test keeps written files and scripted boxes apart between tests.
        sb = std::make_unique<testkit::Sandbox>();
        // Several tests point this at folders of their own; it is set back here before every test.
        GVs_Bpl_Path = QStringLiteral("bpl/");
        // Called before every test so each starts from the same login state, whatever an earlier
        // test such as packagesShareTheLoginState set.
        resetLoginState();
    }
    void cleanup()
    {
        // Packages are unloaded before the box check, so any box shown while unloading is counted
        // against this test.
        unloadAll();
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
    }

    // Expects one package under differently cased names to map to one QLibrary and one table slot.
    // Its load also registers its form class, which is looked up here in lower case.
    void loadsOnceWhateverTheCase()
    {
        QString msg;
        QLibrary *a = Load_bpl(QStringLiteral("ProbePkgA.bpl"), msg);
        // The loader reports success with the message text "0", not with an empty string.
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(a);
        QLibrary *b = Load_bpl(QStringLiteral("probepkga.BPL"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QCOMPARE(b, a);
        // Check_bpl gives the slot index, so equal results for two casings mean one slot.
        QCOMPARE(Check_bpl(QStringLiteral("PROBEPKGA.bpl")), Check_bpl(QStringLiteral("ProbePkgA.bpl")));
        // Counting the non-empty names across the whole table shows the second load took no new
        // slot.
        int used = 0;
        for (const QString &n : GVs_Bpllist)
            used += n.isEmpty() ? 0 : 1;
        QCOMPARE(used, 1);
        QVERIFY(FormRegistry::instance().isRegistered(QStringLiteral("tfrmprobea")));
    }

    // Each row gives the package and class, the start the message must have, and a fragment it
    // must contain. The rows are a missing file (the detail is the lib-prefixed .so name looked
    // for), a library without registration entry points, a name carrying a path, and a class the
    // loaded package does not register.
    void failuresGiveTheirMessages_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("detail");
        QTest::newRow("missing file") << "NoSuchPkg.bpl" << "TFrmX" << "装载NoSuchPkg.bpl失败!" << "libNoSuchPkg.so";
        QTest::newRow("no entry points") << "NotAPackage.bpl" << "TFrmX" << "装载NotAPackage.bpl失败!" << "注册入口";
        // The path leads to a real package, yet the name is refused for carrying a path.
        QTest::newRow("path in name") << "../bpl/ProbePkgA.bpl" << "TFrmProbeA" << "装载../bpl/ProbePkgA.bpl失败!" << "无效";
        // Here the package loads, and the failure names the class instead of the package.
        QTest::newRow("class not registered") << "ProbePkgA.bpl" << "TFrmNobody" << "装载TFrmNobody失败!" << "TFrmNobody";
    }
    void failuresGiveTheirMessages()
    {
        QFETCH(QString, package);
        QFETCH(QString, className);
        QFETCH(QString, messageStart);
        QFETCH(QString, detail);
        QString msg;
        TFrm_Sds_Base *form = Load_bpl_form_base(package, className, msg);
        QVERIFY(!form);
        QVERIFY2(msg.startsWith(messageStart), qPrintable(msg));
        QVERIFY2(msg.contains(detail), qPrintable(msg));
        // A refused package takes no slot.
        if (!messageStart.contains(className))
            QCOMPARE(Check_bpl(package), -1);
    }

    // Load_bpl_form_base creates a form by class name. Load_bpl_form, given the object name in any
    // case, hands back the same open instance with its fields intact. After freeForm the name no
    // longer resolves, and a new load builds a fresh form whose fields start empty.
    void reusesTheOpenInstance()
    {
        QString msg;
        TFrm_Sds_Base *first = Load_bpl_form_base(QStringLiteral("ProbePkgA.bpl"), QStringLiteral("TFrmProbeA"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(first);
        QCOMPARE(first->objectName(), QStringLiteral("FrmProbeA"));
        // A marker value that proves the second call returned the existing form rather than a new
        // one.
        first->is_ParamStr = QStringLiteral("kept");
        // The package name is given in another case and the form by its object name, not its
        // class.
        TFrm_Sds_Base *second = Load_bpl_form(QStringLiteral("PROBEPKGA.bpl"), QStringLiteral("FrmProbeA"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QCOMPARE(second, first);
        QCOMPARE(second->is_ParamStr, QStringLiteral("kept"));
        QCOMPARE(FindAppForm(QStringLiteral("frmprobea")), first);
        // freeForm removes the form from FindAppForm's lookup, as the next check shows.
        freeForm(first);
        QVERIFY(!FindAppForm(QStringLiteral("FrmProbeA")));
        TFrm_Sds_Base *third = Load_bpl_form_base(QStringLiteral("ProbePkgA.bpl"), QStringLiteral("TFrmProbeA"), msg);
        QVERIFY(third);
        // A fresh instance: the marker set on the freed form is gone.
        QCOMPARE(third->is_ParamStr, QString());
        freeForm(third);
    }

    // Unloading deregisters the package's form classes, and a later load registers them again. The
    // new form then reports one creation in its "created" property.
    void unloadThenReloadRegistersAgain()
    {
        QString msg;
        Load_bpl(QStringLiteral("ProbePkgB.bpl"), msg);
        QVERIFY(FormRegistry::instance().isRegistered(QStringLiteral("TFrmProbeB")));
        // Unloading matches the name case-insensitively, like loading.
        unLoad_bpl(QStringLiteral("probepkgb.bpl"));
        QCOMPARE(Check_bpl(QStringLiteral("ProbePkgB.bpl")), -1);
        QVERIFY(!FormRegistry::instance().isRegistered(QStringLiteral("TFrmProbeB")));
        // Without the package the class is unknown, even though the library is still mapped.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Load_bplform_base(QStringLiteral("TFrmProbeB")));
        TFrm_Sds_Base *f = Load_bpl_form_base(QStringLiteral("ProbePkgB.bpl"), QStringLiteral("TFrmProbeB"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(f);
        // A count of 1 means the form was built once after the reload.
        QCOMPARE(f->property("created").toInt(), 1);
        freeForm(f);
        unLoad_bpl(QStringLiteral("NeverLoaded.bpl"));   // not in the table: nothing happens
    }

    // The table holds 101 packages. The 102nd distinct name is refused with an out-of-range
    // message, while names already loaded still resolve. Unloading one package frees its slot, and
    // the refused package then loads into that same slot.
    void theHundredAndSecondPackageIsRefused()
    {
        // 101 distinct package names, all links to one real package file.
        const QString folder = sb->root() + QStringLiteral("/manybpl");
        QDir().mkpath(folder);
        const QString real = QDir(desk::programFile(QStringLiteral("bpl"))).filePath(QStringLiteral("libProbePkgA.so"));
        // 102 links, one more than the table takes, so Pkg102 exists on disk and is refused only
        // for lack of room.
        for (int i = 1; i <= 102; ++i)
            QVERIFY(QFile::link(real, folder + QStringLiteral("/libPkg%1.so").arg(i)));
        GVs_Bpl_Path = folder;
        QString msg;
        for (int i = 1; i <= 101; ++i) {
            QVERIFY(Load_bpl(QStringLiteral("Pkg%1.bpl").arg(i), msg));
            QCOMPARE(msg, QStringLiteral("0"));
        }
        // Get_bpl_pos reports -1 once no free slot is left.
        QCOMPARE(Get_bpl_pos(), -1);
        // The refusal comes back as a null QLibrary together with the out-of-range message.
        QVERIFY(!Load_bpl(QStringLiteral("Pkg102.bpl"), msg));
        QCOMPARE(msg, QStringLiteral("装载Pkg102.bpl失败,数组越界"));
        // A loaded name still answers while the table is full.
        QVERIFY(Load_bpl(QStringLiteral("pkg7.bpl"), msg));
        QCOMPARE(msg, QStringLiteral("0"));
        // Freeing one slot lets the next package in, into that slot.
        const int slot = Check_bpl(QStringLiteral("Pkg50.bpl"));
        unLoad_bpl(QStringLiteral("Pkg50.bpl"));
        QVERIFY(Load_bpl(QStringLiteral("Pkg102.bpl"), msg));
        // The freed slot is expected to be reused, not some other index.
        QCOMPARE(Check_bpl(QStringLiteral("Pkg102.bpl")), slot);
    }

    // Checks the base form's starting state as seen through a package form: a fixed caption, a
    // size of 601 by 366, zeroed numbers, empty strings and false flags. It then calls each hook
    // once, and FSaveQyx must leave its result argument as it was.
    void baseFormStartsEmptyAndHooksDoNothing()
    {
        QString msg;
        TFrm_Sds_Base *f = Load_bpl_form_base(QStringLiteral("ProbePkgA.bpl"), QStringLiteral("TFrmProbeA"), msg);
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Frm_Sds_Base"));
        QCOMPARE(f->size(), QSize(601, 366));
        QCOMPARE(f->ii_ParamId, 0);
        QVERIFY(f->is_ParamStr.isEmpty());
        QCOMPARE(f->ii_Mode + f->ii_SwzbFlid + f->ii_SelNsrId + f->ii_bbid + f->ii_nsrid + f->ii_sbbh, 0);
        for (const QString *s : {&f->is_ssqr, &f->is_sszr, &f->is_lbrq, &f->is_nsrsbh, &f->is_nsrmc, &f->is_sz,
                                 &f->is_qysdsbblx, &f->is_Sheet, &f->is_ItemName, &f->is_ColCaption})
            QVERIFY(s->isEmpty());
        QCOMPARE(f->idb_RetValue, 0.0);
        QVERIFY(!f->ib_RetOk && !f->ib_Cwqs && !f->ib_Modified);

        // The hooks get arbitrary arguments; only the untouched result below is checked.
        f->AUTORUN();
        f->AUTORUN1(QStringLiteral("x"));
        f->PSaveSsxx();
        f->proc_Refresh_cwqs(QStringLiteral("101"));
        f->proc_Get_cwqs(12.5);
        f->AUTORUN2(QStringLiteral("7"));
        // A sentinel value: FSaveQyx takes the result by reference and must not write to it on
        // this form.
        QString result = QStringLiteral("untouched");
        f->FSaveQyx(result);
        QCOMPARE(result, QStringLiteral("untouched"));
        freeForm(f);
    }

    // ProbePkgB's form answers its hooks. AUTORUN1, reached through a case-insensitive FindAppForm
    // lookup, stores its text in the "autorun1" property, and FSaveQyx writes "0" into its result.
    // An unknown name yields null.
    void hooksReachAFormFoundByName()
    {
        QString msg;
        TFrm_Sds_Base *f = Load_bpl_form_base(QStringLiteral("ProbePkgB.bpl"), QStringLiteral("TFrmProbeB"), msg);
        QVERIFY(f);
        // The lookup is checked for null, so a form not found fails the property check below
        // instead of crashing.
        if (TFrm_Sds_Base *target = FindAppForm(QStringLiteral("FRMPROBEB")))
            target->AUTORUN1(QStringLiteral("帮助文本"));
        // The property is read through the pointer from the load, which shows the lookup found
        // that same form.
        QCOMPARE(f->property("autorun1").toString(), QStringLiteral("帮助文本"));
        QString result;
        f->FSaveQyx(result);
        QCOMPARE(result, QStringLiteral("0"));
        QVERIFY(!FindAppForm(QStringLiteral("FrmNobody")));
        freeForm(f);
    }

    // GISsnd is set in the test program before the package form is created. The form's "seenYear"
    // property shows the package reads that same variable.
    void packagesShareTheLoginState()
    {
        GISsnd = 2008;
        QString msg;
        TFrm_Sds_Base *f = Load_bpl_form_base(QStringLiteral("ProbePkgB.bpl"), QStringLiteral("TFrmProbeB"), msg);
        QVERIFY(f);
        QCOMPARE(f->property("seenYear").toInt(), 2008);
        freeForm(f);
    }

    // Rows cover damaged bytes still listed under the build's hash, nonsense that is listed or not
    // listed, a sound file absent from the manifest, and a folder with no manifest. The detail
    // column holds the fragment each message must contain.
    void damagedPackagesAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("detail");
        QTest::newRow("truncated") << "truncated" << "已损坏";
        QTest::newRow("one byte changed") << "flipped" << "已损坏";
        QTest::newRow("garbage, listed") << "garbage" << "已损坏";
        QTest::newRow("garbage, not listed") << "unlisted garbage" << "不在模块包清单中";
        QTest::newRow("sound file, not listed") << "unlisted" << "不在模块包清单中";
        QTest::newRow("no manifest") << "no manifest" << "缺少模块包清单";
    }
    // Builds a folder with a good copy of ProbePkgA and a damaged copy, plus a manifest shaped by
    // the row. Damaged.bpl must be refused by both entry points without taking a slot, while
    // Good.bpl still loads.
    void damagedPackagesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, detail);
        const QString folder = sb->root() + QStringLiteral("/damaged");
        QDir().mkpath(folder);
        QFile built(QDir(desk::programFile(QStringLiteral("bpl"))).filePath(QStringLiteral("libProbePkgA.so")));
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray good = built.readAll();
        QByteArray bad = good;
        // Halving the length, for example from 100000 bytes to 50000, while the manifest keeps the
        // full file's hash.
        if (damage == QLatin1String("truncated"))
            bad.truncate(good.size() / 2);
        else if (damage == QLatin1String("flipped"))
            bad[good.size() / 3] = char(bad[good.size() / 3] ^ 0x5a);
        else if (damage.contains(QLatin1String("garbage")))
            bad = good.left(64) + QByteArray(4096, '\xcc');   // an ELF header over nonsense
        // Hex SHA-256, as written in manifest lines of the form hash, two spaces, file name.
        const auto sha = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        // libGood.so is listed in every manifest written, so the rows with a manifest can show a
        // sound package still loading.
        QByteArray manifest = sha(good) + "  libGood.so\n";
        // The "unlisted" rows omit libDamaged.so, so the refusal reason is its absence from the
        // manifest rather than a hash mismatch.
        if (!damage.startsWith(QLatin1String("unlisted")))
            manifest += sha(good) + "  libDamaged.so\n";   // what the build wrote, before the file was damaged
        if (damage != QLatin1String("no manifest"))
            sb->writeFile(QStringLiteral("damaged/packages.sha256"), manifest);
        sb->writeFile(QStringLiteral("damaged/libGood.so"), good);
        sb->writeFile(QStringLiteral("damaged/libDamaged.so"), bad);
        GVs_Bpl_Path = folder;

        QString msg;
        // Load_bpl refuses with a null result and a message naming the package.
        QVERIFY(!Load_bpl(QStringLiteral("Damaged.bpl"), msg));
        QVERIFY2(msg.startsWith(QStringLiteral("装载Damaged.bpl失败!")), qPrintable(msg));
        QVERIFY2(msg.contains(detail), qPrintable(msg));
        // A refused package occupies no slot.
        QCOMPARE(Check_bpl(QStringLiteral("Damaged.bpl")), -1);
        // Loading a form from the package goes through the same refusal and gives the same message
        // start.
        QVERIFY(!Load_bpl_form_base(QStringLiteral("Damaged.bpl"), QStringLiteral("TFrmProbeA"), msg));
        QVERIFY(msg.startsWith(QStringLiteral("装载Damaged.bpl失败!")));
        // The program goes on: a sound package of the same folder loads.
        if (damage != QLatin1String("no manifest")) {
            // Only expected to load where a manifest was written that lists it.
            QVERIFY(Load_bpl(QStringLiteral("Good.bpl"), msg));
            QCOMPARE(msg, QStringLiteral("0"));
        }
    }

    // A package is hashed once per run; a file changed afterwards, even with
    // its size and modification time put back, or a changed manifest, is
    // checked again and a damaged one refused.
    void aChangedPackageIsCheckedAgain_data()
    {
        QTest::addColumn<bool>("manifestToo");
        QTest::newRow("the file changed in place") << false;
        QTest::newRow("file and manifest replaced") << true;
    }
    // Writes a package and its manifest in place and verifies it twice, the second answer coming
    // from memory, then changes one byte. In one row the file gets its old size and modification
    // time back and must still fail. In the other the manifest is rewritten first, so the
    // unchanged good file now fails, and once damaged it matches and passes.
    void aChangedPackageIsCheckedAgain()
    {
        QFETCH(bool, manifestToo);
        // A distinct path for each row keeps a result remembered for one row's file from being
        // reused in the other.
        const QString folder = sb->root() + QStringLiteral("/recheck") + (manifestToo ? QStringLiteral("2") : QString());
        QDir().mkpath(folder);
        // 8192 bytes of 'a' plus a tag; byte 100 lies well inside, so changing it keeps the size.
        const QByteArray good = QByteArray(8192, 'a') + "package";
        const auto sha = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        const QString path = folder + QStringLiteral("/libOnce.so");
        const QString manifestPath = folder + QStringLiteral("/") + kPackageManifest;
        // Opens ReadWrite and resizes afterwards instead of truncating, so the file keeps its
        // inode and the check cannot rely on a new file identity.
        const auto write = [](const QString &p, const QByteArray &bytes) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadWrite));   // in place: the same inode
            QCOMPARE(f.write(bytes), bytes.size());
            // Trims any old tail when the new content is shorter than what was there.
            QVERIFY(f.resize(bytes.size()));
        };
        write(manifestPath, sha(good) + "  libOnce.so\n");
        write(path, good);
        QString why;
        QVERIFY2(verifyPackageFile(path, &why), qPrintable(why));
        QVERIFY2(verifyPackageFile(path, &why), qPrintable(why));   // the remembered answer

        QByteArray bad = good;
        bad[100] = 'b';
        // Taken before the damaging write, so the old modification time can be put back
        // afterwards.
        const QDateTime stamp = QFileInfo(path).lastModified();
        if (manifestToo) {
            // A manifest that vouches for the damaged bytes is believed; one that
            // does not is not, although the file is the one checked before.
            write(manifestPath, sha(bad) + "  libOnce.so\n");
            // The file is the one checked before, but the manifest changed, so the remembered
            // answer is not used and the hash no longer matches.
            QVERIFY(!verifyPackageFile(path, &why));
            QVERIFY2(why.contains(QStringLiteral("已损坏")), qPrintable(why));
            write(path, bad);
            // Now the damaged bytes match the manifest and pass.
            QVERIFY2(verifyPackageFile(path, &why), qPrintable(why));
            return;
        }
        write(path, bad);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // With the time restored and the size unchanged, only the content differs from what was
        // remembered.
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(QFileInfo(path).size(), qint64(good.size()));
        QVERIFY(!verifyPackageFile(path, &why));
        QVERIFY2(why.contains(QStringLiteral("已损坏")), qPrintable(why));
    }

    // The checks made ahead of loading run on a pool of their own at a low
    // priority: with every thread of Qt's global pool held (the pool the
    // raster paint engine waits for while a window paints) they still end.
    // Each file is read once, however often it is asked for (the main
    // window's tabs, its links and a board's links name the same packages,
    // in other letter cases too), and loading a package checked ahead reads
    // nothing again.
    void checksAheadKeepOffTheGlobalPool()
    {
        const QString folder = sb->root() + QStringLiteral("/ahead");
        QDir().mkpath(folder);
        QFile built(QDir(desk::programFile(QStringLiteral("bpl"))).filePath(QStringLiteral("libProbePkgA.so")));
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray bytes = built.readAll();
        const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        QByteArray manifest;
        // Three copies of ProbePkgA, each listed under its own file name with the one shared hash.
        const QStringList names{QStringLiteral("AheadA"), QStringLiteral("AheadB"), QStringLiteral("AheadC")};
        for (const QString &n : names) {
            sb->writeFile(QStringLiteral("ahead/lib%1.so").arg(n), bytes);
            manifest += sha + "  lib" + n.toUtf8() + ".so\n";
        }
        sb->writeFile(QStringLiteral("ahead/packages.sha256"), manifest);
        GVs_Bpl_Path = folder + QLatin1Char('/');

        // Every thread of the global pool gets a task that blocks on the semaphore, so a check
        // queued there could not run until released.
        QThreadPool *global = QThreadPool::globalInstance();
        const int held = global->maxThreadCount();
        QSemaphore go;
        QAtomicInt started = 0;
        // The global pool's threads are let go whatever the test finds.
        struct Release {
            QSemaphore &go;
            int held;
            ~Release()
            {
                go.release(held);
                QThreadPool::globalInstance()->waitForDone();
            }
        } release{go, held};
        for (int i = 0; i < held; ++i)
            global->start([&] {
                started.ref();
                go.acquire();
            });
        // Waits until each blocker is running, so the pool is known to be full before any check is
        // queued.
        QTRY_COMPARE(started.loadRelaxed(), held);

        // Reads are counted from here, since the read counter also holds reads made earlier in
        // this process.
        const quint64 readsBefore = packageReadsStarted();
        // Six requests over three files, in mixed case and with both turns; each file must still
        // be read once.
        verifyPackagesAhead({QStringLiteral("AheadA.bpl"), QStringLiteral("AheadB.bpl")}, QString(), PackageCheckTurn::Later);
        verifyPackagesAhead({QStringLiteral("AheadB.bpl"), QStringLiteral("AheadC.bpl"), QStringLiteral("aheada.BPL")},
                            QString(), PackageCheckTurn::First);
        verifyPackagesAhead({QStringLiteral("AHEADC.bpl")}, QString(), PackageCheckTurn::Later);
        // Ended: the checks' threads stay, idle, until the pool is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(packageChecksPending(), 0, 60000);
        // Each resolved path is now remembered as good.
        for (const QString &n : names)
            QVERIFY2(packageKnownGood(packageFilePath(n + QStringLiteral(".bpl"))), qPrintable(n));
        // One read for each file: three, not six.
        QCOMPARE(packageReadsStarted() - readsBefore, quint64(names.size()));
#if defined(Q_OS_LINUX)
        // The checks' threads run below the interface thread's priority: some
        // thread of the program has a nice value of 10 or more.
        bool lowered = false;
        // Scans every thread of this process in /proc for a nice value of 10 or more.
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // Fields after the command's closing bracket: state is field 3, nice field 19.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 16 && fields.at(16).toInt() >= 10)
                lowered = true;
        }
        QVERIFY(lowered);
#endif
        // Expects the checks' pool to finish within 60 seconds.
        QVERIFY(waitForPackageChecks(60000));

        // Loaded now: known good, nothing read again.
        QString msg;
        QVERIFY(Load_bpl(QStringLiteral("AheadB.bpl"), msg));
        QCOMPARE(msg, QStringLiteral("0"));
        // Still three reads: loading a package already checked reads nothing again.
        QCOMPARE(packageReadsStarted() - readsBefore, quint64(names.size()));
    }

    // Reads the manifests of the program's package folder and of the test package folder, both
    // located through environment variables. Four named program packages must be listed, and every
    // listed program package must verify. ProbePkgA must be listed for the tests, and no file name
    // may appear in both manifests.
    void theBuildVouchesForEveryProgramPackage()
    {
        // Each line is a hash, a space and a name. Blank lines and lines starting with '#' are
        // skipped, and a manifest that cannot be opened gives an empty list.
        const auto listed = [](const QString &folder) {
            QFile manifest(QDir(folder).filePath(kPackageManifest));
            QStringList names;
            if (manifest.open(QIODevice::ReadOnly))
                for (const QByteArray &line : manifest.readAll().split('\n'))
                    if (!line.isEmpty() && !line.startsWith('#'))
                        names << QString::fromUtf8(line.mid(line.indexOf(' ')).trimmed());
            return names;
        };
        const QString program = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/bpl");
        const QString tests = qEnvironmentVariable("TAXDESK_TEST_PACKAGE_DIR");
        const QStringList programPackages = listed(program);
        const QStringList testPackages = listed(tests);
        // These four must be present; further listed packages are only verified.
        for (const char *name : {"libFirmProfile.so", "libSettleAdjust.so", "libReturnMaster.so", "libTaxHub.so"})
            QVERIFY2(programPackages.contains(QLatin1String(name)), name);
        for (const QString &f : programPackages) {
            QString why;
            QVERIFY2(verifyPackageFile(QDir(program).filePath(f), &why), qPrintable(f + QStringLiteral(": ") + why));
        }
        // The tests' own packages have a folder and a manifest of their own.
        QVERIFY(testPackages.contains(QStringLiteral("libProbePkgA.so")));
        for (const QString &f : testPackages) {
            QVERIFY2(!programPackages.contains(f), qPrintable(f));
            QVERIFY2(verifyPackageFile(QDir(tests).filePath(f)), qPrintable(f));
        }
    }

    // ProbePkgB exports probepkgb_finalised, a counter its clean-up raises. Unloading once adds
    // one, and a second unload of the same name adds nothing. ProbePkgA has no clean-up of its own
    // but still unloads and frees its slot.
    void unloadingRunsThePackagesClean_up()
    {
        QString msg;
        QLibrary *b = Load_bpl(QStringLiteral("ProbePkgB.bpl"), msg);
        QVERIFY(b);
        using Count = int (*)();
        // Resolved while loaded and still called after unLoad_bpl, which depends on the library
        // staying mapped once unloaded.
        const auto finalised = reinterpret_cast<Count>(b->resolve("probepkgb_finalised"));
        QVERIFY(finalised);
        // Taken as a baseline, since earlier loads of ProbePkgB in this process may already have
        // counted.
        const int before = finalised();
        unLoad_bpl(QStringLiteral("ProbePkgB.bpl"));
        QCOMPARE(finalised(), before + 1);
        unLoad_bpl(QStringLiteral("ProbePkgB.bpl"));   // no longer loaded: nothing runs
        QCOMPARE(finalised(), before + 1);
        // A package without a clean-up of its own unloads as before.
        QVERIFY(Load_bpl(QStringLiteral("ProbePkgA.bpl"), msg));
        unLoad_bpl(QStringLiteral("ProbePkgA.bpl"));
        QCOMPARE(Check_bpl(QStringLiteral("ProbePkgA.bpl")), -1);
    }

    // Transfer_Mk loads the package, runs the named form modally and frees it, so the form cannot
    // be found afterwards. A missing package reports the load failure through msg.
    void transferRunsAFormModallyAndFreesIt()
    {
        QString msg;
        Transfer_Mk(QStringLiteral("ProbePkgB.bpl"), QStringLiteral("FrmProbeB"), 0, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(!FindAppForm(QStringLiteral("FrmProbeB")));
        Transfer_Mk(QStringLiteral("NoSuchPkg.bpl"), QStringLiteral("FrmX"), 0, msg);
        QVERIFY(msg.startsWith(QStringLiteral("装载NoSuchPkg.bpl失败!")));
    }
};

// QTEST_MAIN builds the program's main, which runs every test slot of TestLoader.
QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
