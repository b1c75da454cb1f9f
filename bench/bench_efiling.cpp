// The annual e-filing at size: one firm's annual return (every report of the
// store, 60 lines of 16 values each) written as its XML file and into the
// e-filing client stand-in's database, and a related-party report of 500
// lines written as its taxML file and into the client's database.
// Goals: each file under 500 ms, each transfer under 2 s.
//
//   bench_efiling

#include "benchfirms.h"
#include "clientdb.h"
#include "filingdb.h"
#include "relatedtransfer.h"
#include "relatedxml.h"
#include "returnxml.h"
#include "rulestransfer.h"
#include "scriptedmessages.h"
#include "settingsstore.h"
#include "sharedglobals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>

using namespace benchfirms;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    desk::ScriptedMessages boxes;
    boxes.allowAny(1);
    core::GISsnd = kYear;
    core::GVs_NsrID = 1;
    const QString taxpayer = QStringLiteral("110108000000001");
    core::Connection &conn = *DMSds->Conn;

    conn.BeginTrans();
    conn.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX (NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, ?, '基准公司', 1)"), {taxpayer});
    QSqlQuery reports = conn.exec(QStringLiteral("select BBID from ZOVO_DM_NSSB where SSND = ?"), {kYear});
    QList<int> ids;
    while (reports.next())
        ids << reports.value(0).toInt();
    for (int bbid : std::as_const(ids)) {
        conn.exec(QStringLiteral("insert into ZOVO_2008NSSBB (NSRID, SSND, BBID, SBBH, BBLX, SSQR, SSZR, V1, V2) "
                                 "values (1, ?, ?, 1, '511', '2008-01-01', '2008-12-31', ?, '基准公司')"),
                  {kYear, bbid, taxpayer});
        for (int xh = 1; xh <= 60; ++xh) {
            QVariantList values{kYear, bbid, xh};
            for (int v = 1; v <= 16; ++v)
                values << QString::number(xh * 1000.5 + v, 'f', 2);
            conn.exec(QStringLiteral("insert into ZOVO_2008NSSBBMX (NSRID, SSND, BBID, SBBH, BBLX, XH, V1, V2, V3, V4, V5, V6, "
                                     "V7, V8, V9, V10, V11, V12, V13, V14, V15, V16) values (1, ?, ?, 1, '511', ?, "
                                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
        }
    }
    conn.exec(QStringLiteral("insert into Zovo_2008glywbb (nsrid, ssnd, bbid, sbbh, v1, v2, v3, v4, v5, v6) values "
                             "(1, ?, 601, 1, ?, '基准公司', '2008', '20080101', '20081231', '2009-03-01')"),
              {kYear, taxpayer});
    // 500 lines: 300 related parties, ten invested enterprises of 20 lines.
    for (int t : {602, 603, 604, 605, 606, 607, 608, 610})
        conn.exec(QStringLiteral("insert into Zovo_2008glywbb (nsrid, ssnd, bbid, sbbh, v1) values (1, ?, ?, 1, 'x')"), {kYear, t});
    for (int i = 1; i <= 300; ++i)
        conn.exec(QStringLiteral("insert into Zovo_2008glywbbmx (nsrid, ssnd, bbid, sbbh, xh, v1, v2, v3, v6, v7, v30) values "
                                 "(1, ?, 602, 1, ?, ?, ?, '156 中国', 'A|B', '01|02', '0')"),
                  {kYear, i, QStringLiteral("关联方%1").arg(i), QStringLiteral("1101%1").arg(i, 11, 10, QLatin1Char('0'))});
    // The code cells hold codes of the catalogue's lists, as the sheet's
    // drop-downs put them: the currency of the enterprise's books (part 1),
    // the kind of shares (parts 2 and 6) and a shareholder's country (part 6).
    const QStringList currencies{QStringLiteral("USD"), QStringLiteral("HKD"), QStringLiteral("EUR")};
    for (int e = 1; e <= 10; ++e) {
        const QString key = QStringLiteral("K%1").arg(e);
        conn.exec(QStringLiteral("insert into Zovo_2008glywbb (nsrid, ssnd, bbid, sbbh, v1, v20) values (1, ?, 609, 1, ?, ?)"),
                  {kYear, key, key});
        for (int i = 1; i <= 20; ++i) {
            const int part = i % 9;
            const QString v3 = part == 6 ? QStringLiteral("156") : QStringLiteral("50");
            const QVariant v4 = part == 2 ? QVariant(QStringLiteral("01")) : QVariant();
            const QVariant v5 = part == 6 ? QVariant(QStringLiteral("02")) : QVariant();
            const QString v8 = part == 1 ? currencies.at(e % currencies.size()) : QString::number(i % 19 + 1);
            conn.exec(QStringLiteral("insert into Zovo_2008glywbbmx (nsrid, ssnd, bbid, sbbh, xh, v1, v3, v4, v5, v7, v8, v9, "
                                     "v29, v30) values (1, ?, 609, 1, ?, '100', ?, ?, ?, '20', ?, ?, ?, ?)"),
                      {kYear, e * 100 + i, v3, v4, v5, v8, QString::number(i % 15 + 1), key, QString::number(part)});
        }
    }
    conn.CommitTrans();

    QElapsedTimer t;
    efiling::DzsbBase base;
    base.ssqr = QStringLiteral("2008-01-01");
    base.sszr = QStringLiteral("2008-12-31");
    t.start();
    efiling::GenBase(base, 1, QDate::currentDate());
    efiling::ReturnXml xml(1, kYear, QStringLiteral("511"), base);
    QString message;
    const QString file = dir.path() + QLatin1Char('/') + xml.GetXmlFileName();
    if (!xml.write(file, &message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    std::printf("annual return XML, %d reports x 60 lines: %.0f ms (goal < 500 ms)\n", int(ids.size()), t.nsecsElapsed() / 1e6);

    QStringList log;
    const QString out = dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    t.start();
    if (efiling::RelatedPartyXml(1, kYear, log).GenGlywxml(out) != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("related-party taxML, 500 lines: %.0f ms (goal < 500 ms)\n", t.nsecsElapsed() / 1e6);

    const QString client = dir.path() + QStringLiteral("/client.db");
    efileclient::createDatabase(client);
    efileclient::OdbcSource source(client);
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, filingdb::kClientKey,
                                                  filingdb::kWorkPathValue, dir.path());
    boxes.clear();
    t.start();
    if (efiling::RulesTransfer(1, kYear, QStringLiteral("511"), base, log).MakeWsSb() != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("annual return into the client's database over ODBC: %.0f ms (goal < 2000 ms)\n", t.nsecsElapsed() / 1e6);
    t.start();
    if (efiling::RelatedPartyTransfer(1, kYear).MakeGlywDzsb() != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("related-party report into the client's database over ODBC: %.0f ms (goal < 2000 ms)\n",
                t.nsecsElapsed() / 1e6);
    return 0;
}
