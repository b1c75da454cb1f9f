// The annual return's XML file as the template rows build it: which lines a
// block writes for which record, required and optional blocks, placeholders,
// values that carry markup or quotes, the file's name, its encoding, and the
// failures that leave no file behind.

#include "dmsds.h"
#include "returnxml.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace efiling;

namespace {

QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

// A block of kind "T" with its lines (XrLx, SjLx, Jc, ColName, Qz, Hz, CurRow).
struct Line {
    int xrlx, sjlx, jc;
    QString col, qz, hz;
    int currow = 0;
};

void addBlock(int xh, int bbid, const QVariant &query, const QVariant &check, const QVariant &required,
              const QList<Line> &lines, const QString &kind = QStringLiteral("T"))
{
    exec(QStringLiteral("insert into ZOVO_DM_NSSB_XML (BBLX, XH, BBID, QQuery, JCYJ, ZFBBZ) values (?,?,?,?,?,?)"),
         {kind, xh, bbid, query, check, required});
    int mx = 0;
    for (const Line &l : lines)
        exec(QStringLiteral("insert into ZOVO_DM_NSSB_XMLMX (BBLX, BbId, Xh, MxXh, XrLx, SjLx, Jc, ColName, Qz, Hz, CurRow) "
                            "values (?,?,?,?,?,?,?,?,?,?,?)"),
             {kind, bbid, xh, ++mx, l.xrlx, l.sjlx, l.jc, l.col, l.qz, l.hz, l.currow});
}

void frame(int open, int close, const QString &declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"))
{
    addBlock(open, 0, QStringLiteral("select 1 as x"), QVariant(), 1,
             {{1, 1, 0, declaration, {}, {}}, {1, 1, 0, QStringLiteral("<doc>"), {}, {}}});
    addBlock(close, 0, QStringLiteral("select 1 as x"), QVariant(), 1, {{1, 1, 0, QStringLiteral("</doc>"), {}, {}}});
}

const QString kThree = QStringLiteral("select 'a' as v union all select 'b' union all select 'c'");

} // namespace

class TestEfilingXml : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;
    DzsbBase base;

    QString write(const QString &kind, QString *message, QString *text = nullptr, QString path = QString())
    {
        if (path.isEmpty())
            path = sb->root() + QStringLiteral("/out.xml");
        GenBase(base, 1, QDate(2009, 5, 6));
        ReturnXml xml(1, 2008, kind, base);
        message->clear();
        const bool ok = xml.write(path, message);
        if (text)
            *text = xml.text();
        return ok ? path : QString();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX (NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '110105000000001', "
                            "'北京甲有限公司', 1)"));
        base = DzsbBase();
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        core::shutdownDataModule();
        sb.reset();
    }

    // A block whose data query returns three records writes each line by
    // its XrLx: once for the first, for every, once for the last record, once
    // for the record CurRow names, and never for any other value.
    void linesAreWrittenByRecord_data()
    {
        QTest::addColumn<int>("xrlx");
        QTest::addColumn<int>("currow");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("first record") << 1 << 0 << QStringList{QStringLiteral("<v>a</v>")};
        QTest::newRow("every record") << 2 << 0
                                      << QStringList{QStringLiteral("<v>a</v>"), QStringLiteral("<v>b</v>"),
                                                     QStringLiteral("<v>c</v>")};
        QTest::newRow("last record") << 3 << 0 << QStringList{QStringLiteral("<v>c</v>")};
        QTest::newRow("record 2") << 4 << 2 << QStringList{QStringLiteral("<v>b</v>")};
        QTest::newRow("another kind") << 7 << 0 << QStringList();
    }
    void linesAreWrittenByRecord()
    {
        QFETCH(int, xrlx);
        QFETCH(int, currow);
        QFETCH(QStringList, written);
        frame(10, 90);
        addBlock(20, 5, kThree, QVariant(), 2,
                 {{1, 1, 1, QStringLiteral("<b>"), {}, {}},
                  {xrlx, 0, 2, QStringLiteral("v"), QStringLiteral("<v>"), QStringLiteral("</v>"), currow},
                  {3, 1, 1, QStringLiteral("</b>"), {}, {}}});
        QString message, text;
        QVERIFY2(!write(QStringLiteral("T"), &message, &text).isEmpty(), qPrintable(message));
        QStringList expected{QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), QStringLiteral("<doc>"),
                             QStringLiteral("  <b>")};
        for (const QString &w : written)
            expected << QStringLiteral("    ") + w;
        expected << QStringLiteral("  </b>") << QStringLiteral("</doc>");
        QCOMPARE(text.split(QLatin1Char('\n')), expected);
    }

    // A block that has no data is left out when optional; a required one
    // stops the export. Both by its check query and by its data query.
    void blocksWithoutData_data()
    {
        QTest::addColumn<QVariant>("required");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("written");
        const QString none = QStringLiteral("select 'a' as v where 1 = 0");
        const QString zero = QStringLiteral("select 0");
        QTest::newRow("optional, check 0") << QVariant(2) << zero << kThree << true;
        QTest::newRow("optional (null), check 0") << QVariant() << zero << kThree << true;
        QTest::newRow("optional, no record") << QVariant(2) << QString() << none << true;
        QTest::newRow("required, check 0") << QVariant(1) << zero << kThree << false;
        QTest::newRow("required, check without a row") << QVariant(1) << QStringLiteral("select 1 where 1 = 0") << kThree
                                                       << false;
        QTest::newRow("required, no record") << QVariant(1) << QString() << none << false;
    }
    void blocksWithoutData()
    {
        QFETCH(QVariant, required);
        QFETCH(QString, check);
        QFETCH(QString, query);
        QFETCH(bool, written);
        frame(10, 90);
        addBlock(20, 5, query, check.isEmpty() ? QVariant() : QVariant(check), required,
                 {{2, 0, 1, QStringLiteral("v"), QStringLiteral("<v>"), QStringLiteral("</v>")}});
        QString message, text;
        const QString path = write(QStringLiteral("T"), &message, &text);
        QCOMPARE(!path.isEmpty(), written);
        if (written) {
            QVERIFY(!text.contains(QStringLiteral("<v>")));
            QVERIFY(text.endsWith(QStringLiteral("</doc>")));
        } else {
            QCOMPARE(message, QStringLiteral("年度申报表数据不存在，不能电子申报！"));
            QVERIFY(!QFileInfo::exists(sb->root() + QStringLiteral("/out.xml")));
            // What was built before the stop is kept for the error log.
            QVERIFY(text.startsWith(QStringLiteral("<?xml")));
        }
    }

    // Templates that are missing or incomplete.
    void templatesMissing_data()
    {
        QTest::addColumn<int>("setup");
        QTest::newRow("no block for the kind") << 0;
        QTest::newRow("required block without a query") << 1;
        QTest::newRow("block without lines") << 2;
    }
    void templatesMissing()
    {
        QFETCH(int, setup);
        if (setup == 1)
            addBlock(10, 0, QString(), QVariant(), 1, {{1, 1, 0, QStringLiteral("<doc/>"), {}, {}}});
        if (setup == 2)
            addBlock(10, 0, kThree, QVariant(), 1, {});
        QString message, text;
        QVERIFY(write(QStringLiteral("T"), &message, &text).isEmpty());
        QCOMPARE(message, QStringLiteral("未设置软盘申报模板，不能电子申报！"));
        QCOMPARE(text, QString());
    }

    // Values never reshape the document: a firm name with XML's own
    // characters comes back unchanged, and one with a quote still gives a
    // valid query when substituted into it.
    void valuesKeepTheirText()
    {
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = ? where NSRID = 1"), {QStringLiteral("O'Neil & <甲> \"公司\"")});
        frame(10, 90);
        addBlock(20, 5, QStringLiteral("select NSRMC as mc, '!nsrmc!' as again from ZOVO_DJ_NSRXX where NSRMC = '!nsrmc!'"),
                 QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRMC = '!nsrmc!'"), 1,
                 {{2, 0, 1, QStringLiteral("mc"), QStringLiteral("<mc>"), QStringLiteral("</mc>")},
                  {2, 0, 1, QStringLiteral("again"), QStringLiteral("<again>"), QStringLiteral("</again>")}});
        QString message;
        const QString path = write(QStringLiteral("T"), &message);
        QVERIFY2(!path.isEmpty(), qPrintable(message));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(QStringDecoder("GB2312").decode(f.readAll()));
        QStringList values;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != QLatin1String("doc"))
                values << reader.readElementText();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(values, QStringList(2, QStringLiteral("O'Neil & <甲> \"公司\"")));
    }

    // The placeholders are replaced in one pass: a name that holds another
    // placeholder keeps it.
    void placeholdersOnce()
    {
        base.nsrmc = QStringLiteral("甲!ssqr!'");
        base.ssqr = QStringLiteral("2008-01-01");
        QCOMPARE(Replace_Sql(QStringLiteral("!nsrid!/!ssnd!/!nsrmc!/!ssqr!"), base, 7, 2008, false),
                 QStringLiteral("7/2008/甲!ssqr!'/2008-01-01"));
        QCOMPARE(Replace_Sql(QStringLiteral("'!nsrmc!'"), base, 7, 2008, true), QStringLiteral("'甲!ssqr!'''"));
    }

    // A catalogue statement for the client's database goes there with its
    // values bound: each literal, with its placeholders substituted and its
    // doubled quotes single, is one value; a placeholder outside a literal is
    // one value (the firm's key and the year as numbers); identifiers and
    // comments stay as written.
    void statementsForTheClientBindTheirValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("quoted placeholder")
            << QStringLiteral("select count(*) from qyxx where nsrbh = '!nsrsbh!'")
            << QStringLiteral("select count(*) from qyxx where nsrbh = ?") << QVariantList{QStringLiteral("110108000000001")};
        QTest::newRow("name with a quote and a placeholder in it")
            << QStringLiteral("delete from zs_bb where v2 = '!nsrmc!' and sz = 'ND'")
            << QStringLiteral("delete from zs_bb where v2 = ? and sz = ?")
            << QVariantList{QStringLiteral("O'Neil 甲!ssqr!"), QStringLiteral("ND")};
        QTest::newRow("placeholder inside a longer literal")
            << QStringLiteral("select 1 from t where a like '%!nsrmc!%' or b = 'it''s !lbrq!'")
            << QStringLiteral("select 1 from t where a like ? or b = ?")
            << QVariantList{QStringLiteral("%O'Neil 甲!ssqr!%"), QStringLiteral("it's 2009-05-06")};
        QTest::newRow("numbers outside literals")
            << QStringLiteral("select * from x where NSRID = !nsrid! and SSND = !ssnd! and BBID = 51101")
            << QStringLiteral("select * from x where NSRID = ? and SSND = ? and BBID = 51101") << QVariantList{7, 2008};
        QTest::newRow("empty literal and Chinese constant")
            << QStringLiteral("update zs_bb set v1 = '', v3 = '工业企业' where v4 = '!ssqr!'")
            << QStringLiteral("update zs_bb set v1 = ?, v3 = ? where v4 = ?")
            << QVariantList{QString(), QStringLiteral("工业企业"), QString()};
        QTest::newRow("identifiers and comments untouched")
            << QStringLiteral("select \"it's\", [a'b] from t -- '!nsrmc!'\nwhere c = '!nsrsbh!'")
            << QStringLiteral("select \"it's\", [a'b] from t -- '!nsrmc!'\nwhere c = ?")
            << QVariantList{QStringLiteral("110108000000001")};
        QTest::newRow("unclosed quote goes as written")
            << QStringLiteral("select 'abc from t where x = !nsrid!")
            << QStringLiteral("select 'abc from t where x = !nsrid!") << QVariantList{};
    }
    void statementsForTheClientBindTheirValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        base.nsrsbh = QStringLiteral("110108000000001");
        base.nsrmc = QStringLiteral("O'Neil 甲!ssqr!");
        base.lbrq = QStringLiteral("2009-05-06");
        const BoundStatement got = boundStatement(text, base, 7, 2008);
        QCOMPARE(got.sql, sql);
        QCOMPARE(got.values.size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(got.values[i].toString(), values[i].toString());
            // Texts are never NULL (the client's columns take the empty text);
            // the firm's key and the year are numbers.
            QVERIFY(!got.values[i].isNull());
            QCOMPARE(got.values[i].typeId(), values[i].typeId() == QMetaType::Int ? int(QMetaType::Int) : int(QMetaType::QString));
        }
    }

    // The file is written in the encoding its declaration names, with CR LF
    // line breaks; a character that encoding cannot hold is named and no file
    // is written.
    void encodingOfTheDeclaration_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("GB2312") << QStringLiteral("GB2312") << QStringLiteral("北京甲有限公司") << true;
        QTest::newRow("UTF-8") << QStringLiteral("UTF-8") << QStringLiteral("北京甲有限公司€") << true;
        QTest::newRow("GB2312, a character outside it") << QStringLiteral("GB2312") << QStringLiteral("北京甲€公司") << false;
    }
    void encodingOfTheDeclaration()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, name);
        QFETCH(bool, written);
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = ? where NSRID = 1"), {name});
        frame(10, 90, QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding));
        addBlock(20, 5, QStringLiteral("select NSRMC as mc from ZOVO_DJ_NSRXX"), QVariant(), 1,
                 {{2, 0, 1, QStringLiteral("mc"), QStringLiteral("<mc>"), QStringLiteral("</mc>")}});
        QString message;
        const QString path = write(QStringLiteral("T"), &message);
        QCOMPARE(!path.isEmpty(), written);
        if (!written) {
            QCOMPARE(message, QStringLiteral("字符“€”不能以GB2312编码保存，请修改后再申报！"));
            QVERIFY(!QFileInfo::exists(sb->root() + QStringLiteral("/out.xml")));
            return;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QStringEncoder enc(encoding.toLatin1().constData());
        const QByteArray want = enc.encode(QStringLiteral("<mc>") + name + QStringLiteral("</mc>"));
        QVERIFY(bytes.contains(want));
        QVERIFY(bytes.contains("\r\n<doc>\r\n"));
    }

    // A template whose blocks do not balance: the parser's message, no file,
    // the text kept.
    void unbalancedTemplate()
    {
        addBlock(10, 0, QStringLiteral("select 1 as x"), QVariant(), 1,
                 {{1, 1, 0, QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), {}, {}},
                  {1, 1, 0, QStringLiteral("<doc>"), {}, {}}, {1, 1, 1, QStringLiteral("<b>"), {}, {}},
                  {1, 1, 0, QStringLiteral("</doc>"), {}, {}}});
        QString message, text;
        QVERIFY(write(QStringLiteral("T"), &message, &text).isEmpty());
        QVERIFY2(message.startsWith(QStringLiteral("Xml文件格式错误（第4行）：")), qPrintable(message));
        QVERIFY(text.endsWith(QStringLiteral("</doc>")));
        QVERIFY(!QFileInfo::exists(sb->root() + QStringLiteral("/out.xml")));
    }

    // A folder that cannot be written: a message naming the file; an older
    // file of that name stays as it was.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << QStringLiteral("readonly");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("a file in the folder's place") << QStringLiteral("file");
    }
    void unwritableFolder()
    {
        QFETCH(QString, kind);
        const QString folder = sb->root() + QStringLiteral("/ro");
        // An administrator writes into a read-only folder: the row then runs
        // again where the folder is mounted read-only.
        if (kind == QLatin1String("readonly") && testkit::mayWriteReadOnly(folder) && !testkit::inOwnMountNamespace())
            return testkit::runInOwnMountNamespace();
        frame(10, 90);
        QString path = folder + QStringLiteral("/out.xml");
        if (kind == QLatin1String("readonly")) {
            sb->writeFile(QStringLiteral("ro/out.xml"), "old");
            QString why;
            QVERIFY2(testkit::readOnly(folder, &why), qPrintable(why));
        } else if (kind == QLatin1String("file")) {
            sb->writeFile(QStringLiteral("ro"), "a file");
        }
        QString message;
        const bool ok = !write(QStringLiteral("T"), &message, nullptr, path).isEmpty();
        if (kind == QLatin1String("readonly"))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!ok);
        QVERIFY2(message.startsWith(QStringLiteral("文件") + QDir::toNativeSeparators(path) + QStringLiteral("不能写入：")),
                 qPrintable(message));
        if (kind == QLatin1String("readonly")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
    }

    // The file name from the kind's pattern: the period of the stored return,
    // or the whole year when none is stored; no pattern, no name.
    void fileName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("name");
        const QString p = QStringLiteral("X_!ssqr!_!sszr!_!nsrsbh!_v!xh!.xml");
        QTest::newRow("stored return") << p << true << QStringLiteral("X_20080301_20081231_110105000000001_v1.xml");
        QTest::newRow("nothing stored") << p << false << QStringLiteral("X_20080101_20081231_110105000000001_v1.xml");
        QTest::newRow("no pattern") << QString() << true << QString();
        QTest::newRow("separators in the taxpayer number") << QStringLiteral("X_!nsrsbh!.xml") << false
                                                           << QStringLiteral("X___etc_1.xml");
    }
    void fileName()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, stored);
        QFETCH(QString, name);
        exec(QStringLiteral("insert into ZOVO_DM_BBLX (lxdm, lxmc, SZDM, IsBbsh, xmlfilename) values ('T', 'T', '-1', '0', ?)"),
             {pattern.isEmpty() ? QVariant() : QVariant(pattern)});
        if (name.contains(QStringLiteral("etc")))
            exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRSBH = '../etc/1' where NSRID = 1"));
        if (stored)
            exec(QStringLiteral("insert into ZOVO_2008NSSBB (NSRID, SSND, BBID, SBBH, BBLX, SSQR, SSZR) "
                                "values (1, 2008, 5, 1, 'T', '2008-03-01', '2008-12-31')"));
        DzsbBase b;
        QCOMPARE(ReturnXml(1, 2008, QStringLiteral("T"), b).GetXmlFileName(), name);
    }
};

QTEST_MAIN(TestEfilingXml)
#include "tst_efilingxml.moc"
