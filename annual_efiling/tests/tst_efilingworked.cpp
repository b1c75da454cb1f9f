// The hand-computed firms' returns written as the annual return's XML file
// with the shipped templates: the file parses, names the firm and period, and
// every line of every stored report stands in it with the store's values, the
// amounts in the file's number format.

#include "returnrun.h"
#include "clientdb.h"
#include "filingfixture.h"
#include "returnxml.h"
#include "rulestransfer.h"
#include "settlecalc.h"
#include "workedcase.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace core;
using namespace wbtest;
using namespace workedcase;

namespace {

// One element of the file: its name, its text (leaf) and its children.
struct Node {
    QString name;
    QString text;
    QList<Node> children;
    const Node *child(const QString &n) const
    {
        for (const Node &c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

Node readNode(QXmlStreamReader &r)
{
    Node n;
    n.name = r.name().toString();
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement)
            n.children.append(readNode(r));
        else if (t == QXmlStreamReader::Characters)
            n.text += r.text();
        else if (t == QXmlStreamReader::EndElement)
            break;
    }
    if (!n.children.isEmpty())
        n.text.clear();
    return n;
}

// A report block of the shipped templates: its element and, in order, the
// elements of the store's V1, V2, … columns.
struct Block {
    int bbid = 0;
    QString element;
    QStringList columns;
};

QList<Block> shippedBlocks()
{
    QList<Block> out;
    QSqlQuery b = DMSds->Conn->exec(QStringLiteral("select BBID, XH from ZOVO_DM_NSSB_XML where BBLX = '511' and BBID > 0 order by XH"));
    while (b.next()) {
        Block block;
        block.bbid = b.value(0).toInt();
        QSqlQuery l = DMSds->Conn->exec(QStringLiteral("select SjLx, ColName from ZOVO_DM_NSSB_XMLMX where BBLX = '511' and Xh = ? "
                                                       "order by MxXh"),
                                        {b.value(1)});
        while (l.next()) {
            if (l.value(0).toInt() == 1 && block.element.isEmpty())
                block.element = l.value(1).toString().mid(1).chopped(1);
            else if (l.value(0).toInt() != 1 && l.value(1).toString() != QLatin1String("hc"))
                block.columns << l.value(1).toString();
        }
        out << block;
    }
    return out;
}

} // namespace

class TestEfilingWorked : public QObject {
    Q_OBJECT

    CaseSandbox cs;

private slots:
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }

    void everyStoredLineIsInTheFile_data() { caseRows(); }
    void everyStoredLineIsInTheFile()
    {
        QFETCH(QString, path);
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // 堃 is in GBK and not in GB2312: the file must declare what it is written in.
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = 'O''Brien & <王堃> 有限公司' where NSRID = 1"));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        returnmaster::ReturnRun run(1, GISsnd);
        run.CalcNssb();

        const QString year = QString::number(GISsnd);
        efiling::DzsbBase base;
        efiling::GenBase(base, 1, QDate(2009, 5, 20));
        efiling::ReturnXml xml(1, GISsnd, QStringLiteral("511"), base);
        const QString file = cs.sb->root() + QLatin1Char('/') + xml.GetXmlFileName();
        QCOMPARE(QFileInfo(file).fileName(),
                 QStringLiteral("taxML_QysdsNdA_") + year + QStringLiteral("0101_") + year + QStringLiteral("1231_110105000000001_v1.xml"));
        QString message;
        QVERIFY2(xml.write(file, &message), qPrintable(message));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Read as a parser reads it: by the file's own declaration.
        QXmlStreamReader reader(f.readAll());
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name(), QLatin1String("taxML"));
        const Node root = readNode(reader);
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        const Node *doc = root.child(QStringLiteral("sbbQysds2008NdA"));
        QVERIFY(doc);
        const Node *head = doc->child(QStringLiteral("head"))->child(QStringLiteral("publicHead"));
        QCOMPARE(head->child(QStringLiteral("nsrsbh"))->text, QStringLiteral("110105000000001"));
        QCOMPARE(head->child(QStringLiteral("nsrmc"))->text, QStringLiteral("O'Brien & <王堃> 有限公司"));
        QCOMPARE(head->child(QStringLiteral("tbrq"))->text, QStringLiteral("20090520"));
        QCOMPARE(head->child(QStringLiteral("sssq"))->child(QStringLiteral("rqQ"))->text, year + QStringLiteral("0101"));
        QCOMPARE(head->child(QStringLiteral("sssq"))->child(QStringLiteral("rqZ"))->text, year + QStringLiteral("1231"));
        const Node *body = doc->child(QStringLiteral("body"));
        QVERIFY(body);

        static const QRegularExpression numberForm(QStringLiteral("^-?[0-9]+(\\.[0-9][0-9])?$"));
        QStringList wrong;
        int compared = 0;
        for (const Block &block : shippedBlocks()) {
            QSqlQuery stored = DMSds->Conn->exec(QStringLiteral("select * from ZOVO_2008NSSBBMX where NSRID = 1 and SSND = ? "
                                                                "and BBID = ? order by XH"),
                                                 {GISsnd, block.bbid});
            const Node *element = body->child(block.element);
            QList<const Node *> lines;
            if (element)
                for (const Node &n : element->children)
                    lines << &n;
            int i = 0;
            while (stored.next()) {
                if (i >= lines.size()) {
                    wrong << QStringLiteral("%1: line %2 missing").arg(block.element, stored.value(QStringLiteral("XH")).toString());
                    ++i;
                    continue;
                }
                const Node *line = lines.at(i++);
                if (line->child(QStringLiteral("hc"))->text != stored.value(QStringLiteral("XH")).toString())
                    wrong << QStringLiteral("%1: line %2 out of order").arg(block.element, stored.value(QStringLiteral("XH")).toString());
                for (int col = 0; col < block.columns.size(); ++col) {
                    const QString want = stored.value(QStringLiteral("V%1").arg(col + 1)).toString();
                    const Node *cell = line->child(block.columns.at(col));
                    const QString got = cell ? cell->text : QStringLiteral("(none)");
                    bool numeric = false;
                    const double amount = want.toDouble(&numeric);
                    const bool same = numeric ? numberForm.match(got).hasMatch() && qRound64(got.toDouble() * 100) == qRound64(amount * 100)
                                              : got == want;
                    ++compared;
                    if (!same)
                        wrong << QStringLiteral("%1 line %2 %3: stored \"%4\", file \"%5\"")
                                     .arg(block.element, stored.value(QStringLiteral("XH")).toString(), block.columns.at(col), want, got);
                }
            }
            if (i < lines.size())
                wrong << QStringLiteral("%1: %2 lines more than stored").arg(block.element).arg(lines.size() - i);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QVERIFY(compared > 100);

        // The same return into the client stand-in's database by the
        // shipped rule tables: every stored line arrives with its values,
        // whatever the locale of the machine.
        PlainLocale plain;
        efileclient::ClientContents contents;
        contents.taxpayerNumber = QStringLiteral("110105000000001");
        const QString clientFile = cs.sb->root() + QStringLiteral("/client.db");
        efileclient::createDatabase(clientFile, contents);
        efileclient::OdbcSource source(clientFile);
        base.ssqr = year + QStringLiteral("-01-01");
        base.sszr = year + QStringLiteral("-12-31");
        QStringList log;
        QCOMPARE(efiling::RulesTransfer(1, GISsnd, QStringLiteral("511"), base, log).MakeWsSb(), QStringLiteral("0"));
        QStringList storeRows, clientRows;
        QStringList vs;
        for (int i = 1; i <= 30; ++i)
            vs << QStringLiteral("coalesce(V%1, '')").arg(i);
        QSqlQuery st = DMSds->Conn->exec(QStringLiteral("select BBID || '|' || XH || '|' || %1 from ZOVO_2008NSSBBMX "
                                                        "where NSRID = 1 and SSND = ? and BBLX = '511' order by BBID, XH")
                                             .arg(vs.join(QStringLiteral(" || '|' || "))),
                                         {GISsnd});
        while (st.next())
            storeRows << st.value(0).toString();
        // Read back through the client's ODBC data source, the way the client
        // reads its rows: Chinese texts arrive as they were stored. The
        // connection goes however the checks end (after its statements).
        const auto dropClient = qScopeGuard([] {
            QSqlDatabase::database(QStringLiteral("worked-client"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("worked-client"));
        });
        {
            QSqlDatabase db = filingdb::addClientConnection(QStringLiteral("worked-client"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery cq(db);
            QVERIFY(cq.exec(QStringLiteral("select bbid || '|' || xh || '|' || %1 from zs_bbmx order by bbid, cast(xh as integer)")
                                .arg(QString(vs.join(QStringLiteral(" || '|' || "))).replace(QLatin1Char('V'), QLatin1Char('v')))));
            while (cq.next())
                clientRows << cq.value(0).toString();
            QSqlQuery reports(db);
            QVERIFY(reports.exec(QStringLiteral("select count(*) from zs_bb where bblx = 511")));
            QVERIFY(reports.next());
            QCOMPARE(reports.value(0).toInt(),
                     scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB where NSRID = 1 and BBLX = '511'")).toInt());
            // The main table's header names the firm, quote and all.
            QSqlQuery name(db);
            QVERIFY(name.exec(QStringLiteral("select distinct v2 from zs_bb where bbid = 51101")));
            QVERIFY(name.next());
            QCOMPARE(name.value(0).toString(), QStringLiteral("O'Brien & <王堃> 有限公司"));
            // 附表五's line 47 names the firm's kind of industry from its record.
            const bool industrial = scalar(QStringLiteral("select m.valu from ZOVO_DJ_NSRXX n join ZOVO_DM_MX m on m.id = n.QYLX_DM "
                                                          "and m.lxid = 3 where n.NSRID = 1")).toInt() == 1;
            QSqlQuery kind(db);
            QVERIFY(kind.exec(QStringLiteral("select v1 from zs_bbmx where bbid = 51110 and xh = '47'")));
            QVERIFY(kind.next());
            QCOMPARE(kind.value(0).toString(), industrial ? QStringLiteral("工业企业") : QStringLiteral("其他企业"));
        }
        QVERIFY(storeRows.size() > 100);
        QCOMPARE(clientRows, storeRows);
    }
};

QTEST_MAIN(TestEfilingWorked)
#include "tst_efilingworked.moc"
