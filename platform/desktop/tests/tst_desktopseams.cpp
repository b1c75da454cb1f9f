// The seams that keep the program testable: message boxes, dialogs, launches, folders.

#include "apppaths.h"
#include "dates.h"
#include "dialogservice.h"
#include "launcher.h"
#include "messageservice.h"
#include "paper.h"
#include "scriptedmessages.h"
#include "versionnumbers.h"
#include "testkit.h"
#include "wholefile.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>

namespace {

// A script that writes its process id, starts a background child in the
// way `way` says (testkit::backgroundChildren: it writes "late" `childDelay`
// seconds later), waits until that child runs, then ends with `last`.
QString writeScript(const testkit::Sandbox &sb, const QByteArray &last, const QString &way, int childDelay = 1)
{
    const QByteArray root = QFile::encodeName(sb.root());
    const QString path = sb.writeFile(QStringLiteral("run.sh"), "#!/bin/sh\necho $$ >> '" + root + "/pids'\n"
                                                                    + testkit::backgroundChildren(sb.root(), {way}, childDelay)
                                                                    + last + "\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The background child ran; none of the program, the child and the child's
// own child lives any more, and a second after the child would have written
// "late" (had it lived), nothing has.
void expectChildGone(const testkit::Sandbox &sb, int childDelay = 1)
{
    QVERIFY(QFileInfo::exists(sb.root() + QStringLiteral("/started.0")));
    QCOMPARE(testkit::liveProcesses(sb.root() + QStringLiteral("/pids")), 0);
    QTest::qWait((childDelay + 1) * 1000);
    QVERIFY(!QFileInfo::exists(sb.root() + QStringLiteral("/late")));
}

// The ways a background child leaves the program that started it.
const QStringList kWays{QStringLiteral("in its group"), QStringLiteral("setsid"), QStringLiteral("setpgid"),
                        QStringLiteral("double fork")};

} // namespace
#endif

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

    void realBoxesSpeakChinese_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ok") << int(desk::BoxButtons::Ok) << QStringList{QStringLiteral("确定")};
        QTest::newRow("ok/cancel") << int(desk::BoxButtons::OkCancel) << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
        QTest::newRow("yes/no") << int(desk::BoxButtons::YesNo) << QStringList{QStringLiteral("是"), QStringLiteral("否")};
        QTest::newRow("yes/no/cancel") << int(desk::BoxButtons::YesNoCancel)
                                       << QStringList{QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")};
    }
    void realBoxesSpeakChinese()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                for (QAbstractButton *b : box->buttons()) {
                    // Without the keyboard mark: "是(&Y)" reads 是.
                    QString t = b->text();
                    t.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
                    seen << t;
                }
                box->close();
            }
        });
        desk::QtMessageService real;
        desk::BoxRequest r{QStringLiteral("继续？"), QStringLiteral("提示"), desk::BoxIcon::Question, desk::BoxButtons(buttons), 1};
        real.show(r);
        std::sort(seen.begin(), seen.end());
        std::sort(texts.begin(), texts.end());
        QCOMPARE(seen, texts);
        // Standard dialogs take the same texts.
        QDialogButtonBox standard(QDialogButtonBox::Save | QDialogButtonBox::Open);
        QCOMPARE(standard.button(QDialogButtonBox::Save)->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&"))),
                 QStringLiteral("保存"));
    }

    void wholeFileWrites_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("diskFullAfter");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("told");   // the reason as a person reads it
        QTest::newRow("written") << "out.bin" << qint64(-1) << true << "";
        QTest::newRow("disk full") << "out.bin" << qint64(4096) << false << "超过了系统允许的大小";
        QTest::newRow("folder missing") << "no/such/folder/out.bin" << qint64(-1) << false << "不存在";
        QTest::newRow("full device") << "/dev/full" << qint64(-1) << false << "磁盘空间不足";
    }
    void wholeFileWrites()
    {
        QFETCH(QString, target);
        QFETCH(qint64, diskFullAfter);
        QFETCH(bool, written);
        QFETCH(QString, told);
        if (target.startsWith(QLatin1Char('/')) && !QFileInfo::exists(target))
            QSKIP("no such device here");
        QTemporaryDir dir;
        const QString path = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target);
        const bool local = path.startsWith(dir.path());
        if (local && QFileInfo(path).absoluteDir().exists()) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        const QByteArray content(256 * 1024, 'x');
        QString error;
        bool ok = false;
        {
            std::unique_ptr<testkit::DiskFullAfter> full;
            if (diskFullAfter >= 0) {
                full = std::make_unique<testkit::DiskFullAfter>(diskFullAfter);
                if (!full->isActive())
                    QSKIP("no file-size limit on this system");
            }
            ok = desk::writeWholeFile(path, content, &error);
        }
        QCOMPARE(ok, written);
        if (written) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
            return;
        }
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // In Chinese: no word of the system's own beside the file's name.
        QVERIFY2(error.contains(told), qPrintable(error));
        QVERIFY2(!QString(error).remove(QDir::toNativeSeparators(path)).contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(error));
        if (local && QFileInfo(path).absoluteDir().exists()) {
            // The earlier file survives, and no temporary file is left beside it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        }
    }

    // A real full disk, with files small enough to sit in a write buffer whole:
    // each is refused with the words a person is shown, and the earlier file
    // of that name stays as it was.
    void wholeFileWritesOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        const QString path = disk + QStringLiteral("/export.xml");
        QVERIFY(desk::writeWholeFile(path, QByteArray("earlier")));
        QVERIFY(testkit::fillDisk(disk));
        for (const qsizetype size : {qsizetype(1), qsizetype(8000), qsizetype(16000), qsizetype(200000)}) {
            QString error;
            QVERIFY2(!desk::writeWholeFile(path, QByteArray(size, 'x'), &error), qPrintable(QString::number(size)));
            QCOMPARE(error, desk::diskFullText(path));
            QVERIFY(error.startsWith(QStringLiteral("磁盘空间不足")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, QStringList({QStringLiteral("export.xml"), QStringLiteral("filler")}));
    }

    // Every page the program puts on paper or into a PDF goes through
    // printPdfWhole (the paper's Simplified-Chinese faces and repaired text
    // maps, a PDF file put in place whole, a failure told): nowhere else in
    // the sources is a painter begun on a printer or a paged device, or a PDF
    // writer made.
    void everyPrintGoesThroughTheOnePath()
    {
        const QString root = qEnvironmentVariable("TAXDESK_SOURCE_DIR");
        if (root.isEmpty() || !QFileInfo(root + QStringLiteral("/platform/desktop/wholefile.cpp")).exists())
            QSKIP("the sources are not at hand");
        // A painter made or begun on something: what it paints on.
        static const QRegularExpression painterOn(
            QStringLiteral("(?:QPainter\\s+\\w+\\s*[({]|new\\s+QPainter\\s*\\(|\\.begin\\s*\\()([^;{}]*?)[)}]\\s*[;)|&]"));
        static const QRegularExpression paged(QStringLiteral("print|pdf|paged|device"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression pdfWriter(QStringLiteral("\\bQ(?:Pdf|Svg)Writer\\b"));
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1Char('.'))
                || relative == QLatin1String("platform/desktop/wholefile.cpp")
                || relative == QLatin1String("platform/desktop/tests/tst_desktopseams.cpp"))
                continue;
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(f.readAll());
            ++files;
            for (auto m = painterOn.globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch hit = m.next();
                if (hit.captured(1).contains(paged))
                    found << relative + QStringLiteral(": ") + hit.captured(0);
            }
            if (text.contains(pdfWriter))
                found << relative + QStringLiteral(": ") + pdfWriter.match(text).captured(0);
        }
        QVERIFY2(files > 100, qPrintable(QString::number(files)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A PDF made through the one path reads back as the text that was drawn:
    // "——" (which the font draws as one two-em dash) as two dashes, 人民 as
    // ideographs, not radicals; the file stays whole where the repair changed
    // its length (every cross-reference points at its object).
    void printedTextReadsBackAsDrawn()
    {
        if (!testkit::hasPdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dash.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(desk::paperPageLayout());
        const QString drawn = QStringLiteral("本期金额——中华人民共和国工资薪金——日期");
        QString error;
        QVERIFY2(desk::printPdfWhole(printer, [&](QPainter &p) {
                     p.drawText(QPointF(100, 200), drawn);
                     return 1;
                 }, &error), qPrintable(error));
        QCOMPARE(testkit::pdfText(path), drawn);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        const qsizetype startxref = pdf.lastIndexOf("startxref");
        const qsizetype table = pdf.mid(startxref + 9, 20).trimmed().split('\n').value(0).trimmed().toLongLong();
        QVERIFY(pdf.mid(table).startsWith("xref\n0 "));
        const QList<QByteArray> lines = pdf.mid(table).split('\n');
        const int objects = lines.value(1).split(' ').value(1).toInt();
        QVERIFY(objects > 5);
        for (int i = 1; i < objects; ++i) {
            const QByteArray entry = lines.value(2 + i);
            QVERIFY2(pdf.mid(entry.left(10).toLongLong()).startsWith(QByteArray::number(i) + " 0 obj"), entry.constData());
        }
    }

    void datesHaveOneFormWhateverTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("German") << "de_DE";
        QTest::newRow("American") << "en_US";
        QTest::newRow("Arabic") << "ar_EG";
        QTest::newRow("Chinese") << "zh_CN";
    }
    void datesHaveOneFormWhateverTheLocale()
    {
        QFETCH(QString, locale);
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const QDate day(2009, 1, 5);
        const QDateTime moment(day, QTime(8, 30, 0));
        const QString text = desk::dateText(day);
        const QString timeText = desk::dateTimeText(moment);
        const QDate back = desk::parseDate(QStringLiteral("2009-01-05"));
        const QDate fromMoment = desk::parseDate(QStringLiteral("2009-01-05 08:30:00"));
        const QDateTime momentBack = desk::parseDateTime(timeText);
        const QDateTime midnight = desk::parseDateTime(QStringLiteral("2009-01-05"));
        const bool otherFormsRefused = !desk::parseDate(QStringLiteral("05/01/2009")).isValid()
                                       && !desk::parseDate(QStringLiteral("2009-01-05x")).isValid()
                                       && !desk::parseDate(QString()).isValid() && desk::dateText(QDate()).isEmpty();
        QLocale::setDefault(saved);
        QCOMPARE(text, QStringLiteral("2009-01-05"));
        QCOMPARE(timeText, QStringLiteral("2009-01-05 08:30:00"));
        QCOMPARE(back, day);
        QCOMPARE(fromMoment, day);
        QCOMPARE(momentBack, moment);
        QCOMPARE(midnight, day.startOfDay());
        QVERIFY(otherFormsRefused);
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

    // The runtime folder is the user's own: XDG_RUNTIME_DIR when set (the
    // sandbox sets one), else a folder below the user's own data (mode 0700),
    // never the shared temporary folder nor Qt's fallback for a missing
    // XDG_RUNTIME_DIR, which every process of the account shares.
    void runtimeFolderIsTheUsersOwn()
    {
        testkit::Sandbox sb;
        QCOMPARE(desk::runtimeFolder(), sb.runtimeDir());
        qunsetenv("XDG_RUNTIME_DIR");
        const QString own = desk::runtimeFolder();
        qputenv("XDG_RUNTIME_DIR", sb.runtimeDir().toUtf8());
        QCOMPARE(own, sb.userDir() + QStringLiteral("/TaxDesk/run"));
        QCOMPARE(QFileInfo(own).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    // An export proposes its file in the user's documents folder, with the
    // characters no file name can hold replaced; Enter takes the proposal.
    void exportsProposeTheDocumentsFolder()
    {
        testkit::Sandbox sb;
        const QString proposed = desk::exportProposal(QStringLiteral("表1/表2:汇总?.xlsx"));
        QCOMPARE(proposed, sb.userDir() + QStringLiteral("/Documents/表1_表2_汇总_.xlsx"));
        sb.fileDialogs.answerProposed();
        QCOMPARE(desk::dialogs().saveFileName(nullptr, QStringLiteral("导出"), proposed, QString()), proposed);
        QCOMPARE(sb.fileDialogs.proposals(), QStringList{proposed});
    }
    // The one comparison the main program's update check and the updater
    // decide with: numbers segment by segment, never text.
    void versionNumbers_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("numbers not text") << "1.10" << "1.9" << 1;
        QTest::newRow("3.10 after 3.9") << "3.10" << "3.9" << 1;
        QTest::newRow("equal") << "2.0.1" << "2.0.1" << 0;
        QTest::newRow("missing segment is 0") << "2.0" << "2" << 0;
        QTest::newRow("older") << "3.9" << "3.10" << -1;
        QTest::newRow("longer newer") << "1.0.1" << "1.0" << 1;
        QTest::newRow("third segment by number") << "1.2.3" << "1.2.10" << -1;
    }
    void versionNumbers()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(desk::compareVersionNumbers(a, b), order);
        QCOMPARE(desk::compareVersionNumbers(b, a), -order);
        for (const char *bad : {"", "1.x", "3.x", "1..2", "v1.2", "1.2 ", "-1", "1234567890"})
            QVERIFY2(!desk::isVersionNumber(QString::fromLatin1(bad)), bad);
        QCOMPARE(desk::compareVersionNumbers(QStringLiteral("1.x"), QStringLiteral("1.0")), 0);
    }
#ifdef Q_OS_LINUX
    // A program that is waited for ends with everything it started in the
    // background, whatever way it ends and wherever the child went (its own
    // session or process group, or orphaned by a double fork): a child left
    // running could change files after its caller has given up on it (or put
    // back what it did).
    void aRunProgramEndsWithItsChildren_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("last");      // the script's last line
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("childDelay");   // seconds until the background child writes
        for (const QString &way : kWays) {
            const QByteArray w = way.toUtf8();
            QTest::newRow(w + ", fails") << way << QByteArray("exit 3") << 20000 << true << false << 3 << 1;
            QTest::newRow(w + ", succeeds") << way << QByteArray("exit 0") << 20000 << true << false << 0 << 1;
            QTest::newRow(w + ", ended by a signal") << way << QByteArray("kill -TERM $$") << 20000 << true << true << -1 << 1;
            QTest::newRow(w + ", past its deadline") << way << QByteArray("exec sleep 30") << 1500 << false << false << -1 << 3;
        }
    }
    void aRunProgramEndsWithItsChildren()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, last);
        QFETCH(int, timeoutMs);
        QFETCH(bool, finished);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        QFETCH(int, childDelay);
        testkit::Sandbox sb;
        const QString script = writeScript(sb, last, way, childDelay);
        desk::SystemLauncher real;
        QElapsedTimer took;
        took.start();
        const desk::Launcher::RunResult r = real.run(script, {}, sb.root(), timeoutMs);
        QVERIFY(r.started);
        QCOMPARE(r.finished, finished);
        QCOMPARE(r.crashed, crashed);
        if (finished)
            QCOMPARE(r.exitCode, exitCode);
        else
            QVERIFY2(took.elapsed() < timeoutMs + 5000, qPrintable(QString::number(took.elapsed())));
        expectChildGone(sb, childDelay);
    }

    // The caller is killed (SIGKILL, no chance to tidy up) while it waits: the
    // program and its background child do not go on without it, wherever the
    // child went.
    void aRunProgramDoesNotOutliveItsCaller_data()
    {
        QTest::addColumn<QString>("way");
        for (const QString &way : kWays)
            QTest::newRow(way.toUtf8()) << way;
    }
    void aRunProgramDoesNotOutliveItsCaller()
    {
        QFETCH(QString, way);
        if (qEnvironmentVariableIsSet("TAXDESK_RUN_CALLER")) {
            // The caller: this test program started again, killed while it waits.
            desk::SystemLauncher real;
            real.run(qEnvironmentVariable("TAXDESK_RUN_CALLER"), {}, QString(), 60000);
            ::exit(3);   // never reached: the parent sees a normal exit and fails
        }
        testkit::Sandbox sb;
        const QString script = writeScript(sb, "exec sleep 30", way, 2);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAXDESK_RUN_CALLER"), script);
        QProcess caller;
        caller.setProcessEnvironment(env);
        caller.setProcessChannelMode(QProcess::MergedChannels);
        caller.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("aRunProgramDoesNotOutliveItsCaller:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(caller.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sb.root() + QStringLiteral("/started.0")), 20000);
        ::kill(pid_t(caller.processId()), SIGKILL);
        QVERIFY(caller.waitForFinished(30000));
        QVERIFY2(caller.exitStatus() == QProcess::CrashExit, caller.readAll().constData());
        // The watcher ends them once the caller is gone: soon, not at once.
        QTRY_COMPARE_WITH_TIMEOUT(testkit::liveProcesses(sb.root() + QStringLiteral("/pids")), 0, 10000);
        QTest::qWait(3000);
        QVERIFY(!QFileInfo::exists(sb.root() + QStringLiteral("/late")));
    }
#endif

    // Printing to a file proposes the documents folder too, with the
    // document's name; a file chosen before is proposed again as it was.
    void printToFileProposesTheDocumentsFolder_data()
    {
        QTest::addColumn<QString>("docName");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("proposed");   // below the documents folder, or absolute
        QTest::newRow("named document") << QStringLiteral("企业所得税季度申报表") << QString()
                                        << QStringLiteral("企业所得税季度申报表.pdf");
        QTest::newRow("unnamed document") << QString() << QString() << QStringLiteral("print.pdf");
        QTest::newRow("name with a slash") << QStringLiteral("附表一/附表二") << QString() << QStringLiteral("附表一_附表二.pdf");
        QTest::newRow("chosen before") << QStringLiteral("表") << QStringLiteral("/tmp/earlier.pdf") << QStringLiteral("/tmp/earlier.pdf");
    }
    void printToFileProposesTheDocumentsFolder()
    {
        QFETCH(QString, docName);
        QFETCH(QString, chosen);
        QFETCH(QString, proposed);
        testkit::Sandbox sb;
        QPrinter printer;
        printer.setDocName(docName);
        if (!chosen.isEmpty())
            printer.setOutputFileName(chosen);
        QPrintDialog dialog(&printer);
        desk::preparePrintDialog(dialog, printer);
        auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(file);
        QCOMPARE(file->text(), proposed.startsWith(QLatin1Char('/')) ? proposed
                                                                     : sb.userDir() + QStringLiteral("/Documents/") + proposed);
    }
};

QTEST_MAIN(TestDesktopSeams)
#include "tst_desktopseams.moc"
