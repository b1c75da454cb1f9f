// The filing of a stored prepayment return.
#include "prepayfiling.h"

#include "apppaths.h"
#include "clock.h"
#include "dates.h"
#include "filingdb.h"
#include "handoff.h"
#include "msgbox.h"
#include "taxml.h"
#include "wholefile.h"

#include <QDir>

namespace prepay {

namespace {

QString digits(const QString &date)
{
    const QDate d = desk::parseDate(date);
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// A line's amount as the filing writes it: "0.00" numbers; texts of "STRING" lines as stored.
QString amount(const StoredReturn &r, int xh, bool cumulative)
{
    const ReturnLine *l = r.line(xh);
    if (!l)
        return QString();
    const QString &v = cumulative ? l->ljje : l->bqje;
    return l->dataType == QLatin1String("STRING") ? v : amountText(v);
}

// How the filing's outcome names the return, as the annual filing names its reports.
const QString kReportName = QStringLiteral("预缴申报表");
const int kFirstLine = 6;
const int kLines = 9;

bool complete(const StoredReturn &r, QString *error)
{
    if (!r.found) {
        *error = QStringLiteral("申报表无数据，请先生成申报表！");
        return false;
    }
    for (int xh = kFirstLine; xh < kFirstLine + kLines; ++xh)
        if (!r.line(xh)) {
            *error = QStringLiteral("申报表第%1行不存在，请重新生成申报表！").arg(xh);
            return false;
        }
    return true;
}

} // namespace

QString fillDate(const StoredReturn &r)
{
    return r.tbrq.trimmed().isEmpty() ? desk::dateText(desk::clock().today()) : r.tbrq.left(10);
}

bool buildTaxml(const StoredReturn &r, QByteArray *bytes, QString *fileName, QString *error)
{
    if (!complete(r, error))
        return false;
    const QString tbrq = digits(fillDate(r));
    const QString rqQ = digits(r.ssqr), rqZ = digits(r.sszr);
    taxml::Document doc(QStringLiteral("GBK"));
    doc.open(QStringLiteral("sbbQysds2008JdA"));
    doc.open(QStringLiteral("head"));
    taxml::publicHead(doc, r.nsrsbh, r.nsrmc, tbrq, rqQ, rqZ);
    doc.open(QStringLiteral("privateHead"));
    doc.value(QStringLiteral("slrq"), tbrq);
    doc.close();
    doc.close();
    doc.open(QStringLiteral("body"));
    doc.open(QStringLiteral("nsrJsYj"));
    const QList<std::pair<QString, int>> current = {{QStringLiteral("yysr"), 7}, {QStringLiteral("yycb"), 8},
                                                    {QStringLiteral("lrze"), 9}, {QStringLiteral("ynsdse"), 11},
                                                    {QStringLiteral("jmsdse"), 12}};
    doc.open(QStringLiteral("bqjeNsrJsYj"));
    for (const auto &e : current)
        doc.value(e.first, amount(r, e.second, false));
    doc.close();
    doc.open(QStringLiteral("ljjeNsrJsYj"));
    for (const auto &e : current)
        doc.value(e.first, amount(r, e.second, true));
    doc.value(QStringLiteral("sjyjSdse"), amount(r, 13, true));
    doc.value(QStringLiteral("ybtSdse"), amount(r, 14, true));
    doc.close();
    doc.close();
    const QString zero = QStringLiteral("0");
    doc.open(QStringLiteral("sndPjeYj"));
    for (const char *n : {"bqjeBjYnssde", "bqjeBjYnsdse", "ljjeSndYnssde", "ljjeBjYnssde", "ljjeBjYnsdse"})
        doc.value(QString::fromLatin1(n), zero);
    doc.close();
    doc.open(QStringLiteral("swjgQdfsYj"));
    doc.value(QStringLiteral("bqjeBjqdYjse"), zero);
    doc.value(QStringLiteral("ljjeBjqdYjse"), zero);
    doc.close();
    doc.open(QStringLiteral("zfzjg"));
    for (const char *group : {"bqjeZfzjgxx", "ljjeZfzjgxx"}) {
        doc.open(QString::fromLatin1(group));
        for (const char *n : {"zjgYftSdse", "zjgZyjzfpSdse", "zjgFzjgftSdse", "fzjgFpbl", "fzjgFpSdse"})
            doc.value(QString::fromLatin1(n), zero);
        doc.close();
    }
    doc.close();
    doc.close();   // body
    doc.close();   // sbbQysds2008JdA
    doc.open(QStringLiteral("headAffix"));
    doc.value(QStringLiteral("sbfsDm"), QStringLiteral("34"));
    doc.value(QStringLiteral("zsxmDm"), QStringLiteral("04"));
    doc.value(QStringLiteral("pzzlDm"), QStringLiteral("262"));
    doc.value(QStringLiteral("lsbBz"), QStringLiteral("N"));
    doc.value(QStringLiteral("sbrq"), tbrq);
    doc.close();
    const QString type = QStringLiteral("slSbbtjQysds2008JdARequest");
    if (!doc.encode({{QStringLiteral("xmlns"), taxml::kTaxmlNamespace},
                     {QStringLiteral("xmlns:xsi"), taxml::kSchemaInstance},
                     {QStringLiteral("xsi:type"), type},
                     {QStringLiteral("cnName"), QStringLiteral("2008版企业所得税月(季)度申报表A类")},
                     {QStringLiteral("name"), type},
                     {QStringLiteral("version"), QStringLiteral("SW5001-2006")}},
                    bytes, error))
        return false;
    *fileName = QStringLiteral("taxML_Qysds2008JdA_1_") + rqQ + QLatin1Char('_') + rqZ + QLatin1Char('_')
        + taxml::fileNamePart(r.nsrsbh) + QStringLiteral("_V10.xml");
    return true;
}

bool SavetoXml(const StoredReturn &r, const QString &folder)
{
    QByteArray bytes;
    QString name, error;
    if (!buildTaxml(r, &bytes, &name, &error) || !taxml::writeFile(folder, name, bytes, &error)) {
        core::ShowMessageOK(QStringLiteral("生成xml文件失败:") + error);
        return false;
    }
    core::ShowMessageOK(filingdb::fileFilingDone(QDir(folder).filePath(name)));
    return true;
}

void clientAmounts(const StoredReturn &r, QStringList &current, QStringList &cumulative)
{
    current.clear();
    cumulative.clear();
    for (int i = 0; i < 22; ++i) {
        if (i < kLines) {
            current << amount(r, kFirstLine + i, false);
            cumulative << amount(r, kFirstLine + i, true);
        } else {
            current << QStringLiteral("0");
            cumulative << QStringLiteral("0");
        }
    }
    current[7] = current[8] = QStringLiteral("-----");
    for (int i : {4, 12})
        current[i] = cumulative[i] = QStringLiteral("0.25");
}

bool MakeDzsb(sqlsrv::SqlConnection &conn, const Period &p, QStringList &log)
{
    log.clear();
    bool written = false;
    auto fail = [&](const QString &message) {
        core::ShowMessageOK(message);
        log << message;
    };
    try {
        if (filingdb::FGet_dzsb_path().trimmed().isEmpty()) {
            fail(QStringLiteral("未找到电子申报路径！"));
        } else {
            log << QStringLiteral("查询主表：") + QStringLiteral("JDYJ_JDSB nsrid=%1 ssnd=%2 jd=%3 bbid=51001 ssqr='%4' sszr='%5'")
                                                     .arg(p.nsrid).arg(p.year).arg(p.quarter).arg(p.start, p.end);
            const StoredReturn r = readReturn(conn, p);
            QString problem;
            if (!r.found) {
                fail(QStringLiteral("无申报数据！"));
            } else if (!complete(r, &problem)) {
                fail(problem);
            } else {
                log << QStringLiteral("正在连接电子申报数据库");
                QString result = filingdb::FInit_Conn();
                QString number, name;
                if (result == filingdb::kOk) {
                    log << QStringLiteral("电子申报数据库连接成功") << QStringLiteral("正在获取纳税人信息");
                    result = filingdb::FGet_Nsrxx(number, name);
                }
                if (result != filingdb::kOk) {
                    fail(result);
                } else if (number != r.nsrsbh) {
                    fail(filingdb::taxpayerMismatch(r.nsrsbh, number));
                } else {
                    log << QStringLiteral("查询明细表：") + QStringLiteral("JDYJ_JDSBMX sbbh=%1 order by xh").arg(r.sbbh);
                    QStringList current, cumulative;
                    clientAmounts(r, current, cumulative);
                    const QString fill = fillDate(r);
                    log << QStringLiteral("填表日期") + fill << QStringLiteral("所属起日") + r.ssqr
                        << QStringLiteral("所属至日") + r.sszr;
                    result = filingdb::FGenSbxxsMain(desk::parseDate(fill), desk::parseDate(r.ssqr),
                                                     desk::parseDate(r.sszr), current, cumulative);
                    if (result == filingdb::kDeclined) {
                        log << QStringLiteral("已录入的申报表未覆盖");
                        // The refusal is the user's own answer, but the run
                        // still ends with a word of what it did not do.
                        core::ShowMessageOK(filingdb::networkFilingOutcome({}, {kReportName}, QString(), false));
                    } else if (result != filingdb::kOk) {
                        fail(result);
                    } else {
                        written = true;
                        log << QStringLiteral("正在断开数据库");
                        filingdb::FFree_Conn();
                        log << QStringLiteral("完成");
                        // Worded as the annual filing words it, once the client was asked to come up.
                        const bool handedOver = filingdb::handOffPrepayment(r.ssqr, r.sszr, [&](const QString &s) { log << s; });
                        core::ShowMessageOK(filingdb::networkFilingOutcome({kReportName}, {}, QString(), handedOver));
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    filingdb::FFree_Conn();
    desk::writeWholeFile(QDir(desk::userFolder()).filePath(QStringLiteral("Yjsb.log")),
                         (log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return written;
}

} // namespace prepay
