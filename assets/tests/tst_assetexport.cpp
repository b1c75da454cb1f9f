// The asset export: the number form, the four files' structure in GBK with
// the encoded values, which rows each file holds, and the refusals that leave
// the folder as it was (a character GBK cannot hold, a missing or read-only
// folder, a full disk); the wizard with the folder picker loaded by name and
// the user's own folder it proposes.

#include "assetfixture.h"
#include "assetexport.h"
#include "encoder.h"
#include "frm_sds_zcdc.h"
#include "sharedglobals.h"
#include "testkit.h"
#include "textutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;
const QString kNumber = QStringLiteral("110000000000007");

// An element of a file: its name, text (for leaves) and children's names.
struct Node {
    QString name;
    QString text;
    QList<Node> children;
};

Node parse(const QByteArray &bytes, QString *declaredEncoding)
{
    const QString text = core::fromGbk(bytes);
    QXmlStreamReader r(text);
    Node root;
    QList<Node *> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartDocument())
            *declaredEncoding = r.documentEncoding().toString();
        if (r.isStartElement()) {
            Node n;
            n.name = r.name().toString();
            if (stack.isEmpty()) {
                root = n;
                stack << &root;
            } else {
                stack.last()->children << n;
                stack << &stack.last()->children.last();
            }
        } else if (r.isCharacters() && !stack.isEmpty()) {
            stack.last()->text += r.text().toString();
        } else if (r.isEndElement()) {
            stack.removeLast();
        }
    }
    return root;
}

QStringList names(const QList<Node> &nodes)
{
    QStringList out;
    for (const Node &n : nodes)
        out << n.name;
    return out;
}

QString child(const Node &n, const QString &name)
{
    for (const Node &c : n.children)
        if (c.name == name)
            return c.text;
    return QStringLiteral("<missing>");
}

const QStringList kRowFields = {
    "zcbm", "bdyy", "zcmc", "ggxh", "jldw", "rzsj", "kszjsj", "yzjqj", "zcdl", "zczl", "zcxl", "ljzjff", "ljzjff_sf", "sl",
    "yz", "yz_sf", "ljzj", "ljzj_sf", "czl", "czl_sf", "gzldw", "gzldw_sf", "yjsynx", "yjsynx_sf", "sfzj", "zjjsys",
    "zhzjbz", "jzzb"};

QStringList rowNames(const QString &prefix)
{
    QStringList out;
    for (const QString &f : kRowFields)
        out << prefix + f;
    return out;
}
} // namespace

class TestAssetExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    int machine = 0, herd = 0, expense = 0;

    void fixture(const QString &name = QStringLiteral("车床<A&B>"))
    {
        clearAssets();
        machine = addAsset(kFirm, QStringLiteral("A-1"), QStringLiteral("1"), QStringLiteral("2007-03-01"), 3,
                           Side{QStringLiteral("1"), 1200.5, 0, 0.05, 10, 0}, Side{QStringLiteral("1"), 1200.5, 0, 0.05, 10, 0});
        exec(QStringLiteral("update Zovo_zc_jbxx set zcmc=?, ggxh='X1', kszjsj='2007-03-01' where zcid=?"), {name, machine});
        addRecord(machine, QStringLiteral("2"), QStringLiteral("2008-03-01"), 0, QStringLiteral("102"),
                  Side{QStringLiteral("1"), 300}, Side{QStringLiteral("1"), 300});
        addRecord(machine, QStringLiteral("3"), QStringLiteral("2008-06-01"), -1, QStringLiteral("102"),
                  Side{QStringLiteral("1"), -500.17}, Side{QStringLiteral("1"), -500.17});
        herd = addAsset(kFirm, QStringLiteral("B-1"), QStringLiteral("2"), QStringLiteral("2007-05-01"), 10,
                        Side{QStringLiteral("4"), 9000, 0, 0, 1000, 0}, Side{QStringLiteral("2"), 9000, 0, 0, 1000, 0},
                        QStringLiteral("201"));
        addWorkload(kFirm, herd, QStringLiteral("2008-01-01"), 12.5, 12.5);
        addWorkload(kFirm, herd, QStringLiteral("2008-02-01"), 0, 3);
        expense = addAsset(kFirm, QStringLiteral("E-1"), QStringLiteral("4"), QStringLiteral("2007-05-01"), 0,
                           Side{QStringLiteral("1"), 600, 0, 0, 3, 0}, Side{QStringLiteral("1"), 600, 0, 0, 3, 0},
                           QStringLiteral("404"));
        exec(QStringLiteral("insert into zovo_zc_zjxx (id, nsrid, zcid, zjrq, bqzj, bqzj_sf, zcdl) values "
                            "(1, 7, ?, '2008-01-31', 16.67, 16.67, '4'), (2, 7, ?, '2008-01-31', 9.5, 9.5, '1')"),
             {expense, machine});
        // Another firm's rows stay out.
        addAsset(kFirm + 1, QStringLiteral("O-1"), QStringLiteral("1"), QStringLiteral("2007-05-01"), 1, Side{QStringLiteral("1"), 1},
                 Side{QStringLiteral("1"), 1});
    }
    assets::AssetExport exporter()
    {
        return assets::AssetExport(*core::DMSds->Conn, kFirm, kNumber, QStringLiteral("丁公司"), QDate(2009, 3, 2));
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
        core::GVs_NsrSbh = kNumber;
        core::GVs_NsrMc = QStringLiteral("丁公司");
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init() { sb->boxes.clear(); }

    void numberForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing zero dropped") << 1200.50 << "1200.5";
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative share") << -333.33 << "-333.33";
        QTest::newRow("rate") << 0.05 << "0.05";
        QTest::newRow("unrounded month") << 586.3875 << "586.3875";
        QTest::newRow("fifteen digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("large without exponent") << 123456789012.34 << "123456789012.34";
        QTest::newRow("1e15") << 1e15 << "1000000000000000";
    }
    void numberForm()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(assets::AssetExport::numberText(value), text);
    }

    void theFourFiles()
    {
        fixture();
        QTemporaryDir dir;
        QStringList report;
        QString message;
        QVERIFY2(exporter().run(dir.path(), &report, &message), qPrintable(message));
        QCOMPARE(int(report.size()), 4);
        QVERIFY(report[0].startsWith(QStringLiteral("资产增加信息导出成功，导出文件为：")));
        QVERIFY(report[3].endsWith(kNumber + QStringLiteral("_折旧信息.xml")));

        QString encoding;
        const Node add = parse(read(dir.filePath(kNumber + QStringLiteral("_资产增加.xml"))), &encoding);
        QCOMPARE(encoding, QStringLiteral("GBK"));
        QCOMPARE(add.name, QStringLiteral("plmrzcxx"));
        QCOMPARE(names(add.children), (QStringList{"zczj", "zczj_mxxx"}));
        const Node &head = add.children[0].children[0];
        QCOMPARE(names(head.children), (QStringList{"nsrsbh", "nsrmc", "bsrq", "dcsoft", "mw"}));
        QCOMPARE(head.children[0].text, core::EncodeStr(kNumber));
        QCOMPARE(head.children[1].text, QStringLiteral("丁公司"));
        QCOMPARE(head.children[2].text, QStringLiteral("2009-03-02"));
        const QList<Node> &additions = add.children[1].children;
        QCOMPARE(int(additions.size()), 2);   // the deferred expense is left out
        QCOMPARE(names(additions[0].children), rowNames(QStringLiteral("zczj_sjxx_")));
        QCOMPARE(child(additions[0], "zczj_sjxx_zcmc"), QStringLiteral("车床<A&B>"));   // escaped in the file
        QCOMPARE(child(additions[0], "zczj_sjxx_zczl"), core::EncodeStr(QStringLiteral("18")));
        QCOMPARE(child(additions[0], "zczj_sjxx_zcxl"), core::EncodeStr(QStringLiteral("101")));
        QCOMPARE(child(additions[0], "zczj_sjxx_yz"), core::EncodeStr(QStringLiteral("1200.5")));
        QCOMPARE(child(additions[0], "zczj_sjxx_sl"), QStringLiteral("3"));
        QCOMPARE(child(additions[0], "zczj_sjxx_ljzjff_sf"), QStringLiteral("1"));
        QCOMPARE(child(additions[0], "zczj_sjxx_yzjqj"), QString());
        QCOMPARE(child(additions[1], "zczj_sjxx_zczl"), QString());
        QCOMPARE(child(additions[1], "zczj_sjxx_ljzjff_sf"), QStringLiteral("4"));
        QCOMPARE(child(additions[1], "zczj_sjxx_yjsynx"), QStringLiteral("1000"));

        const Node changes = parse(read(dir.filePath(kNumber + QStringLiteral("_资产变动.xml"))), &encoding);
        QCOMPARE(names(changes.children), (QStringList{"zcbd", "zcbd_mxxx"}));
        const QList<Node> &rows = changes.children[1].children;
        QCOMPARE(int(rows.size()), 2);
        const QStringList changeNames = rowNames(QStringLiteral("zcbd_sjxx_")) + QStringList{"zcbd_sjxx_bdlx", "zcbd_sjxx_bdrq"};
        QCOMPARE(names(rows[0].children), changeNames);
        QCOMPARE(child(rows[0], "zcbd_sjxx_bdlx"), QStringLiteral("3"));
        QCOMPARE(child(rows[1], "zcbd_sjxx_bdlx"), QStringLiteral("2"));
        QCOMPARE(child(rows[1], "zcbd_sjxx_bdrq"), QStringLiteral("2008-06-01"));
        QCOMPARE(child(rows[1], "zcbd_sjxx_yz"), core::EncodeStr(QStringLiteral("-500.17")));

        const Node work = parse(read(dir.filePath(kNumber + QStringLiteral("_工作量.xml"))), &encoding);
        QCOMPARE(names(work.children), (QStringList{"gzl", "zcbd_mxxx", "gzl_sjxx", "gzl_sjxx"}));
        QVERIFY(work.children[1].children.isEmpty());
        QCOMPARE(names(work.children[2].children), (QStringList{"gzl_sjxx_zcbm", "gzl_sjxx_zjrq", "gzl_sjxx_gzl", "gzl_sjxx_gzl_sf"}));
        QCOMPARE(child(work.children[2], "gzl_sjxx_gzl"), core::EncodeStr(QStringLiteral("12.5")));
        QCOMPARE(child(work.children[3], "gzl_sjxx_gzl"), core::EncodeStr(QStringLiteral("0")));

        const Node depr = parse(read(dir.filePath(kNumber + QStringLiteral("_折旧信息.xml"))), &encoding);
        QCOMPARE(names(depr.children), (QStringList{"zczj", "zczj_mxxx", "zj_sjxx", "zj_sjxx"}));
        QCOMPARE(child(depr.children[2], "zj_sjxx_zcbm"), QStringLiteral("A-1"));   // ordered by class
        QCOMPARE(child(depr.children[3], "zj_sjxx_zcbm"), QStringLiteral("E-1"));
        QCOMPARE(child(depr.children[3], "zj_sjxx_bqzj"), core::EncodeStr(QStringLiteral("16.67")));
        // Nothing but the four files is left behind.
        QCOMPARE(int(QDir(dir.path()).entryList(QDir::Files).size()), 4);
    }

    // A refusal writes nothing: what the folder held stays as it was.
    void refusalsLeaveTheFolderAlone_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("message");
        QTest::newRow("name GBK cannot hold") << "name" << "资产编码为[A-1]的资产：资产名称中有GBK编码不能表示的字符";
        QTest::newRow("missing folder") << "missing" << "导出路径不存在：";
        QTest::newRow("read-only folder") << "read-only" << "导出路径不能写入：";
    }
    void refusalsLeaveTheFolderAlone()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, message);
        // An administrator writes into a read-only folder: the row then runs
        // again where the folder is mounted read-only.
        if (trouble == QLatin1String("read-only") && testkit::mayWriteReadOnly(QDir::tempPath())
            && !testkit::inOwnMountNamespace())
            return testkit::runInOwnMountNamespace();
        fixture(trouble == QLatin1String("name") ? QStringLiteral("车床\U0001F600") : QStringLiteral("车床<A&B>"));
        QTemporaryDir dir;
        const QString old = dir.filePath(kNumber + QStringLiteral("_资产增加.xml"));
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        QString folder = dir.path();
        if (trouble == QLatin1String("missing"))
            folder = dir.filePath(QStringLiteral("gone"));
        if (trouble == QLatin1String("read-only")) {
            QString why;
            QVERIFY2(testkit::readOnly(dir.path(), &why), qPrintable(why));
        }
        QStringList report;
        QString text;
        QVERIFY(!exporter().run(folder, &report, &text));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(text.startsWith(message), qPrintable(text));
        QVERIFY(report.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(old).fileName()});
        QCOMPARE(read(old), QByteArray("earlier"));
    }

    // A disk with no room left: the export says so in Chinese, naming the
    // file, and leaves no part-written file behind.
    void aFullDiskIsToldInChinese()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        fixture();
        QVERIFY(testkit::fillDisk(disk));
        QStringList report;
        QString text;
        QVERIFY(!exporter().run(disk, &report, &text));
        QVERIFY2(text.contains(QStringLiteral("磁盘空间不足")) && text.contains(kNumber) && !text.contains(QLatin1String(".part")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(text));
        QVERIFY(report.isEmpty());
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    }

    void aFirmWithoutAssetsWritesNothing()
    {
        clearAssets();
        QTemporaryDir dir;
        QStringList report;
        QString message;
        QVERIFY(exporter().run(dir.path(), &report, &message));
        QVERIFY(report.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void theWizardExportsIntoTheChosenFolder()
    {
        fixture();
        QTemporaryDir dir;
        auto *form = core::newForm<TFrm_Sds_zcdc>();
        form->show();
        QVERIFY(form->cxTe_path->text().endsWith(QDir::toNativeSeparators(QStringLiteral("xml/"))));
        sb->fileDialogs.answerFile(dir.path());
        form->Label2->click();
        QCOMPARE(form->cxTe_path->text(), QDir::toNativeSeparators(dir.path()));
        form->Lnext->click();
        QCOMPARE(form->Pages->currentWidget(), form->P_second);
        QCOMPARE(form->Memo_report->toPlainText().count(QStringLiteral("导出成功")), 4);
        QVERIFY(form->Lnext->isHidden());
        form->Lprior->click();
        QCOMPARE(form->Pages->currentWidget(), form->P_first);
        // A cancelled picker keeps the folder.
        form->Label2->click();
        QCOMPARE(form->cxTe_path->text(), QDir::toNativeSeparators(dir.path()));
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(form);
    }

    // Opening the wizard proposes the user's own "xml" folder and creates
    // nothing beside the program, which may be read-only or shared.
    void theProposedFolderIsTheUsersOwn()
    {
        fixture();
        const QStringList before = QDir(sb->programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        auto *form = core::newForm<TFrm_Sds_zcdc>();
        form->show();
        const QString proposed = QDir::fromNativeSeparators(form->cxTe_path->text());
        QVERIFY2(proposed.startsWith(sb->userDir() + QLatin1Char('/')), qPrintable(proposed));
        QVERIFY(proposed.endsWith(QStringLiteral("/xml/")));
        QVERIFY(QFileInfo(proposed).isDir());
        QCOMPARE(QDir(sb->programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // The export into the proposed folder works as it stands.
        form->Lnext->click();
        QCOMPARE(form->Memo_report->toPlainText().count(QStringLiteral("导出成功")), 4);
        QVERIFY(QFileInfo::exists(proposed + kNumber + QStringLiteral("_资产增加.xml")));
        QCOMPARE(QDir(sb->programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(form);
    }

    // On a full disk the export says so, naming the file, and leaves the files
    // of an earlier export as they were (no half-written file, no temporary one).
    void exportOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        fixture();
        auto *form = core::newForm<TFrm_Sds_zcdc>();
        form->show();
        sb->fileDialogs.answerFile(disk);
        form->Label2->click();
        form->Lnext->click();
        QCOMPARE(form->Pages->currentWidget(), form->P_second);
        const QString additions = QDir(disk).filePath(kNumber + QStringLiteral("_资产增加.xml"));
        const QByteArray earlier = read(additions);
        QVERIFY(earlier.startsWith("<?xml"));
        const QStringList files = QDir(disk).entryList(QDir::Files);
        QCOMPARE(files.size(), 4);

        form->Lprior->click();
        exec(QStringLiteral("update Zovo_zc_jbxx set zcmc = '铣床' where zcid = ?"), {machine});
        QVERIFY(testkit::fillDisk(disk));
        sb->boxes.expect(desk::diskFullText(additions));
        form->Lnext->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(form->Pages->currentWidget(), form->P_first);
        QCOMPARE(read(additions), earlier);
        QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList(files) << QStringLiteral("filler"));
        core::freeForm(form);
    }
};

QTEST_MAIN(TestAssetExport)
#include "tst_assetexport.moc"
