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
#include "frm_sds_nssb.h"
#include "sheetcontrol.h"
#include "yeardb.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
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

// What the return sheet shows of every report of the year, cell by cell,
// each report filled by the form as a person opens it.
QStringList shownSheets()
{
    QStringList out;
    TFrm_Sds_NSSB form;
    QSqlQuery reports = DMSds->Conn->exec(QStringLiteral("select BBID from ZOVO_DM_NSSB where SSND = ? and QYLX in ('0', '1') "
                                                         "order by BBID"),
                                          {GISsnd});
    QList<int> ids;
    while (reports.next())
        ids << reports.value(0).toInt();
    reports = QSqlQuery();
    for (int bbid : std::as_const(ids)) {
        QSignalSpy done(&form, &TFrm_Sds_NSSB::startWorkDone);
        form.is_ParamStr = QString::number(bbid);
        form.hide();
        form.show();
        if (!done.wait(10000))
            return {QStringLiteral("report %1 not filled").arg(bbid)};
        gridsheet::SheetControl *sheet = form.sheet();
        const int s = sheet->GetCurSheet();
        const gridsheet::Workbook &book = sheet->workbook();
        for (int r = 1; r <= book.sheet(s)->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c <= book.sheet(s)->columnCount(); ++c)
                cells << book.displayText(s, c, r);
            out << QStringLiteral("%1 %2%3: %4").arg(bbid).arg(r).arg(sheet->IsRowHidden(r, s) ? QStringLiteral(" hidden") : QString(),
                                                                    cells.join(QLatin1Char('|')));
        }
    }
    return out;
}

// The annual return's XML file of firm 1 as the e-filing writes it.
QByteArray writtenXml(const QString &folder)
{
    efiling::DzsbBase base;
    efiling::GenBase(base, 1, QDate(2009, 5, 20));
    efiling::ReturnXml xml(1, GISsnd, QStringLiteral("511"), base);
    const QString file = folder + QLatin1Char('/') + xml.GetXmlFileName();
    QString message;
    if (!xml.write(file, &message))
        return message.toUtf8();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEfilingWorked : public QObject {
    Q_OBJECT

    CaseSandbox cs;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }

    // A return stored by the previous version (its lines beside a row id,
    // with a second index and forty value columns) reads the same after the
    // login's upgrade: every sheet of the return shows the same cells, the
    // XML file is the same to the byte, and the lines keep their values.
    void aReturnOfThePreviousVersionReadsTheSameAfterTheUpgrade_data() { caseRows(); }
    void aReturnOfThePreviousVersionReadsTheSameAfterTheUpgrade()
    {
        QFETCH(QString, path);
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = 'O''Brien & <王堃> 有限公司' where NSRID = 1"));
        QStringList values;
        for (int i = 1; i <= 40; ++i)
            values << QStringLiteral("V%1 text").arg(i);
        exec(QStringLiteral("drop table ZOVO_2008NSSBBMX"));
        exec(QStringLiteral("create table ZOVO_2008NSSBBMX (NSRID integer not null, SSND integer not null, BBID integer not null, "
                            "SBBH integer not null, BBLX text not null default '', XH integer not null default 0, %1)")
                 .arg(values.join(QStringLiteral(", "))));
        exec(QStringLiteral("create index ZOVO_2008NSSBBMX_report on ZOVO_2008NSSBBMX(NSRID, SSND, BBID, XH)"));
        sqlsrv::SqlConnection &conn = *DMSds->Conn;
        conn.dialect().setSchemaVersion(conn, 12);

        // The previous version's work: the workbench calculated, the return
        // built when its sheet opens, the file written.
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        const QStringList sheetsBefore = shownSheets();
        QVERIFY2(sheetsBefore.size() > 300, qPrintable(sheetsBefore.join(QLatin1Char('\n'))));
        const auto storedLines = [&conn] {
            // Each value quoted, a missing one told from an empty one.
            QStringList vs;
            for (int i = 1; i <= 17; ++i)
                vs << (conn.onServer() ? QStringLiteral("quote_nullable(V%1)") : QStringLiteral("quote(V%1)")).arg(i);
            QStringList out;
            QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select BBID || '|' || XH || '|' || SBBH || '|' || BBLX || '|' || %1 "
                                                           "from ZOVO_2008NSSBBMX order by BBID, XH")
                                                .arg(vs.join(QStringLiteral(" || '|' || "))));
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        const QStringList linesBefore = storedLines();
        QVERIFY(linesBefore.size() > 100);
        const QString folder = cs.sb->root();
        const QByteArray xmlBefore = writtenXml(folder);
        QVERIFY(xmlBefore.startsWith("<?xml"));

        // The next login upgrades the database.
        QCOMPARE(yeardb::checkYearDatabaseForWork(conn, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")), QStringLiteral("0"));
        // The lines are keyed by firm, year, report, line and declaration
        // number (on the embedded engine as the table's own order), and the
        // second index is gone.
        QCOMPARE(conn.dialect().primaryKey(conn, QStringLiteral("ZOVO_2008NSSBBMX")).join(QLatin1Char(',')).toLower(),
                 QStringLiteral("nsrid,ssnd,bbid,xh,sbbh"));
        if (conn.onServer()) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from pg_indexes where indexname = 'zovo_2008nssbbmx_report'")).toInt(), 0);
        } else {
            QCOMPARE(scalar(QStringLiteral("select wr from pragma_table_list where name = 'ZOVO_2008NSSBBMX'")).toInt(), 1);
            QCOMPARE(scalar(QStringLiteral("select count(*) from sqlite_master where name = 'ZOVO_2008NSSBBMX_report'")).toInt(), 0);
        }
        QCOMPARE(storedLines(), linesBefore);
        QCOMPARE(ZovoCheckIsCalSbb(1, GISsnd), 1);
        QCOMPARE(shownSheets(), sheetsBefore);
        QCOMPARE(writtenXml(folder), xmlBefore);
    }

    // The firm whose tax lands on half a fen: the file carries line 27 as
    // 25621.05 (25 % of line 25, 102484.18, is 25621.045) and 附表八 line 6
    // as 172525.28 (15 % of 1150168.50), as hand checks have them.
    void aHalfFenStandsInTheFileRoundedUp()
    {
        const QString path = casesDir() + QStringLiteral("/halffen.txt");
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        returnmaster::ReturnRun run(1, GISsnd);
        run.CalcNssb();
        QXmlStreamReader reader(writtenXml(cs.sb->root()));
        QVERIFY(reader.readNextStartElement());
        const Node root = readNode(reader);
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        const Node *body = root.child(QStringLiteral("sbbQysds2008NdA"))->child(QStringLiteral("body"));
        QVERIFY(body);
        // The first value of a report's line in the file.
        auto lineValue = [&body](int bbid, int line) {
            for (const Block &block : shippedBlocks()) {
                const Node *element = block.bbid == bbid ? body->child(block.element) : nullptr;
                for (const Node &n : element ? element->children : QList<Node>()) {
                    const Node *hc = n.child(QStringLiteral("hc"));
                    const Node *first = block.columns.isEmpty() ? nullptr : n.child(block.columns.first());
                    if (hc && hc->text == QString::number(line) && first)
                        return first->text;
                }
            }
            return QStringLiteral("(none)");
        };
        QCOMPARE(lineValue(51101, 25), QStringLiteral("102484.18"));
        QCOMPARE(lineValue(51101, 27), QStringLiteral("25621.05"));
        QCOMPARE(lineValue(51101, 33), QStringLiteral("25621.05"));
        QCOMPARE(lineValue(51101, 40), QStringLiteral("5621.05"));
        QCOMPARE(lineValue(51113, 6), QStringLiteral("172525.28"));
    }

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
