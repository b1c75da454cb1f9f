#pragma once
// What the report-sheet tests share: a 2008 year database with two firms, the
// logged-in firm 1 (standard 1), helpers to run SQL and to open a workbook
// from text.

#include "corekit.h"
#include "templatefile.h"
#include "testkit.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace stest {

inline void exec(const QString &sql, const QVariantList &params = {})
{
    core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

inline QStringList rows(const QString &sql, const QVariantList &params = {})
{
    QStringList out;
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

// The firms: 1 under 企业会计制度, 2 under 新会计准则 (a name with quotes).
inline void addFirms()
{
    exec(QStringLiteral("delete from ZOVO_DJ_NSRXX"));
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '440100000000001', "
                        "'甲公司', 1)"));
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (2, '440100000000002', "
                        "'O''Neil \"乙\"公司', 2)"));
    core::GISsnd = 2008;
    core::GVs_NsrID = 1;
    core::GVs_NsrSbh = QStringLiteral("440100000000001");
    core::GVs_NsrMc = QStringLiteral("甲公司");
    core::GVs_Sykjzk = 1;
}

inline void loginAs(int firm)
{
    core::GVs_NsrID = firm;
    core::GVs_NsrSbh = scalar(QStringLiteral("select NSRSBH from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toString();
    core::GVs_NsrMc = scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toString();
    core::GVs_Sykjzk = scalar(QStringLiteral("select SYKJZD_DM from ZOVO_DJ_NSRXX where NSRID = ?"), {firm}).toInt();
}

inline bool loadBook(const QString &text, gridsheet::Workbook *book)
{
    QString reason;
    const int rc = gridsheet::parseTemplate(text.toUtf8(), QString(), book, &reason);
    if (rc != gridsheet::OpenOk)
        qWarning("template does not load: %s", qPrintable(reason));
    return rc == gridsheet::OpenOk;
}

inline QString shippedTemplate(int bbid)
{
    return testkit::sourceDir() + QStringLiteral("/appfiles/Template/cwbb%1.tpl").arg(bbid);
}

inline QString fixture(const QString &name)
{
    return testkit::sourceDir() + QStringLiteral("/report_sheets/tests/fixtures/") + name;
}

// Byte surgery on the fixture workbooks, as a damaged or hostile file has it.
inline QByteArray fixtureBytes(const QString &name)
{
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void put16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}

// The one formula record of cwbb101_uncalculated.xls: "=100+23" at line 3's
// closing amount (sheet row 9, column 4), written with an empty result and
// flagged to be calculated on opening. Its 8 result bytes are found by their
// content, the record (4 bytes of header, row, column, style) stands 10
// bytes before them.
inline const QByteArray kNoResult = QByteArray::fromHex("030000000000ffff");

inline qsizetype formulaRecord(const QByteArray &book)
{
    const qsizetype at = book.indexOf(kNoResult);
    return at < 10 ? -1 : at - 10;
}

// The formula's cell turned into a text formula whose STRING record follows
// it inside the same bytes: FORMULA cut to its 20 fixed bytes, then a STRING
// record of what is left, starting with `text`. A STRING record shorter than
// its own header is what crashed the import.
inline QByteArray withStringRecord(const QByteArray &book, const QByteArray &text)
{
    QByteArray b = book;
    const qsizetype rec = formulaRecord(b);
    const int total = 4 + quint8(b[rec + 2]) + 256 * quint8(b[rec + 3]);
    put16(b, rec + 2, 20);
    b.replace(rec + 10, 8, QByteArray::fromHex("000000000000ffff"));   // a text result
    put16(b, rec + 18, 0);                                              // calculated
    const int rest = total - 24 - 4;
    put16(b, rec + 24, 0x0207);
    put16(b, rec + 26, quint16(rest));
    b.replace(rec + 28, rest, text.leftJustified(rest, '\0', true));
    return b;
}

} // namespace stest
