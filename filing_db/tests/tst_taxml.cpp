// The taxML envelope: declaration, start tag, escaping, GBK with a checked encoder, the file write.
#include "taxml.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace taxml;

namespace {

QList<Attribute> startTag()
{
    // The attributes in the order they must appear; the envelope test compares an exact prefix of
    // the output.
    return {{QStringLiteral("xmlns"), kTaxmlNamespace},
            {QStringLiteral("xmlns:xsi"), kSchemaInstance},
            {QStringLiteral("xsi:type"), QStringLiteral("slSbbtjQysds2008JdARequest")},
            {QStringLiteral("cnName"), QStringLiteral("2008版企业所得税月(季)度申报表A类")}};
}

// Builds sbb with head, publicHead and an empty bodyAffix, then opens headAffix and leaves it open
// with one value, so text() must close the open elements itself.
void smallDocument(Document &doc, const QString &name)
{
    doc.open(QStringLiteral("sbb"));
    doc.open(QStringLiteral("head"));
    // The last two dates become rqQ and rqZ inside sssq, as the envelope test checks.
    publicHead(doc, QStringLiteral("110108000000001"), name, QStringLiteral("20100715"), QStringLiteral("20100401"),
               QStringLiteral("20100630"));
    doc.close();
    doc.empty(QStringLiteral("bodyAffix"));
    doc.close();
    doc.open(QStringLiteral("headAffix"));
    doc.value(QStringLiteral("sbfsDm"), QStringLiteral("34"));
}

} // namespace

class TestTaxml : public QObject {
    Q_OBJECT
private slots:
    void envelope()
    {
        Document doc(QStringLiteral("GBK"));
        // The name holds &, <, > and ", each of which must be escaped in element text.
        smallDocument(doc, QStringLiteral("甲 & <乙> \"公司\""));
        const QString text = doc.text(startTag());
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<taxML xmlns=\"http://www.chinatax.gov.cn/dataspec/\" "
                                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                               "xsi:type=\"slSbbtjQysds2008JdARequest\" cnName=\"2008版企业所得税月(季)度申报表A类\"><sbb><head><publicHead>")));
        QVERIFY(text.endsWith(QStringLiteral("<sbfsDm>34</sbfsDm></headAffix></taxML>")));
        QCOMPARE(text.count(QStringLiteral("<taxML")), 1);
        // The only CRLF is the one after the declaration; elements follow with no line breaks.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
        QVERIFY(text.contains(QStringLiteral("<nsrmc>甲 &amp; &lt;乙&gt; &quot;公司&quot;</nsrmc>")));
        QVERIFY(text.contains(QStringLiteral("<sssq><rqQ>20100401</rqQ><rqZ>20100630</rqZ></sssq>")));

        // It reads back as XML with the values unchanged, the empty element present.
        QXmlStreamReader r(text);
        QStringList names;
        QString name;
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement) {
                names << r.name().toString();
                if (r.name() == QLatin1String("nsrmc"))
                    name = r.readElementText();
            }
        }
        // The reading loop also ends on an error, so hasError is checked apart from atEnd.
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(name, QStringLiteral("甲 & <乙> \"公司\""));
        QVERIFY(names.contains(QStringLiteral("bodyAffix")));
        // headAffix is the second-to-last start element, sbfsDm inside it the last, showing the
        // open element was closed in place.
        QCOMPARE(names.indexOf(QStringLiteral("headAffix")), names.size() - 2);
    }

    void lineBreaksInValues()
    {
        Document doc(QStringLiteral("GB2312"));
        // A lone LF and a CRLF both come out as CRLF, with no doubled CR.
        doc.value(QStringLiteral("a"), QStringLiteral("x\ny\r\nz"));
        // An empty attribute list gives a bare taxML start tag; the declaration still names the
        // encoding given to the Document.
        const QString text = doc.text({});
        QVERIFY(text.contains(QStringLiteral("<a>x\r\ny\r\nz</a>")));
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<taxML><a>")));
    }

    void encodedInGbk()
    {
        Document doc(QStringLiteral("GBK"));
        smallDocument(doc, QStringLiteral("关联企业"));
        QByteArray bytes;
        QString error;
        QVERIFY2(doc.encode(startTag(), &bytes, &error), qPrintable(error));
        QVERIFY(bytes.contains(QByteArray::fromHex("b9d8c1aa")));   // 关联
        QStringDecoder gbk("GBK");
        QVERIFY(gbk.isValid());
        // Decoding the bytes must give exactly text(), so encode adds nothing beyond encoding that
        // text.
        QCOMPARE(QString(gbk(bytes)), doc.text(startTag()));
    }

    // A value GBK cannot hold stops the document with a message naming its field.
    void unencodableField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        // Each row puts into nsrmc a character GBK cannot hold: one outside the basic plane and
        // one in Hangul.
        QTest::newRow("emoji in the name") << QStringLiteral("甲公司😀") << QStringLiteral("nsrmc");
        QTest::newRow("Hangul in the name") << QStringLiteral("한국") << QStringLiteral("nsrmc");
    }
    void unencodableField()
    {
        QFETCH(QString, name);
        QFETCH(QString, field);
        Document doc(QStringLiteral("GBK"));
        smallDocument(doc, name);
        // A preset value shows that encode leaves the output untouched when it fails.
        QByteArray bytes = "untouched";
        QString error;
        QVERIFY(!doc.encode(startTag(), &bytes, &error));
        QCOMPARE(bytes, QByteArray("untouched"));
        // The message names the field between the quotes used in the program's own messages, and
        // names GBK.
        QVERIFY2(error.contains(QStringLiteral("“") + field + QStringLiteral("”")), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("GBK")));
    }

    void fileNameParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::newRow("plain") << "110108000000001" << "110108000000001";
        // The result holds no path separator and no parent-folder step.
        QTest::newRow("separators") << "../a/b\\c" << "__a_b_c";
        // Each reserved character becomes one underscore.
        QTest::newRow("reserved") << "a:b*c?d\"e<f>g|h" << "a_b_c_d_e_f_g_h";
    }
    void fileNameParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QCOMPARE(fileNamePart(text), part);
    }

    void writeFile()
    {
        testkit::Sandbox s;
        const QString folder = s.root() + QStringLiteral("/out");
        QString error;
        // Writing into a folder that does not exist fails with an error naming the folder, and the
        // folder is not created.
        QVERIFY(!taxml::writeFile(folder, QStringLiteral("a.xml"), "x", &error));
        QVERIFY(error.contains(folder));
        QDir().mkpath(folder);
        QVERIFY2(taxml::writeFile(folder, QStringLiteral("a.xml"), "first", &error), qPrintable(error));
        // A second write to the same name replaces the first.
        QVERIFY2(taxml::writeFile(folder, QStringLiteral("a.xml"), "second", &error), qPrintable(error));
        QFile f(folder + QStringLiteral("/a.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
        // Only the target file remains in the folder, with nothing left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("a.xml")});
    }
};

QTEST_MAIN(TestTaxml)
#include "tst_taxml.moc"
