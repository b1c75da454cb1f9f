#pragma once
// Where the annual return prints a figure, read from the catalogue's layout
// rows the way the run and the filling use them, and opening the return
// sheet on a report. Shared by the tests that check hand-computed firms on
// the printed sheets.

#include "corekit.h"
#include "frm_sds_nssb.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

namespace returncells {

inline QVariant firstValue(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Shows the sheet on a report and waits until it is filled.
inline bool openReport(TFrm_Sds_NSSB &form, int bbid)
{
    QSignalSpy done(&form, &TFrm_Sds_NSSB::startWorkDone);
    form.is_ParamStr = QString::number(bbid);
    if (form.isVisible())
        form.hide();
    form.show();
    return done.wait(10000);
}

// The sheet cell that prints line `xh` of a report (the `rank`-th row of its
// block when the block is a band of selected rows) in value column `v`
// (V1 …). False when the return does not print it.
inline bool cellOf(int bbid, qint64 xh, int rank, const QString &v, int *sheet, int *row, int *col)
{
    const int year = core::GISsnd;
    *sheet = firstValue(QStringLiteral("select SHEET from ZOVO_DM_NSSB where BBID = ? and SSND = ?"), {bbid, year}).toInt();
    static const QRegularExpression listed(QStringLiteral("XH in \\(([0-9,]+)\\)"));
    static const QRegularExpression range(QStringLiteral("XH between ([0-9]+) and ([0-9]+)"));
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select XH, QQUERY, MINROW, MAXROW from ZOVO_DM_NSSB_CELL "
                                                         "where BBLX = '511' and SSND = ? and SHEET = ? and QQUERY like ?"),
                                          {year, *sheet, QStringLiteral("%BBID=%1 %").arg(bbid)});
    while (q.next()) {
        const QString query = q.value(1).toString();
        int at = -1;
        const QRegularExpressionMatch l = listed.match(query);
        const QRegularExpressionMatch r = range.match(query);
        if (l.hasMatch())
            at = l.captured(1).split(QLatin1Char(',')).indexOf(QString::number(xh));
        else if (r.hasMatch() && xh >= r.captured(1).toLongLong() && xh <= r.captured(2).toLongLong())
            at = rank - 1;
        if (at < 0 || q.value(2).toInt() + at > q.value(3).toInt())
            continue;
        *row = q.value(2).toInt() + at;
        *col = firstValue(QStringLiteral("select CELLCOL from ZOVO_DM_NSSB_CELLMX where BBLX = '511' and SSND = ? "
                                         "and SHEET = ? and XH = ? and QUERYCOL = ?"),
                          {year, *sheet, q.value(0), v})
                   .toInt();
        return *col > 0;
    }
    return false;
}

// The value column (V1 …) that the insert formula of a report's fixed line
// fills from an indicator's column (zzje …); a rate kept in percent sets
// `percent` (the sheet shows its fraction). Empty when none does.
inline QString indicatorColumn(int bbid, int line, int indicator, const QString &column, bool *percent = nullptr)
{
    const int year = core::GISsnd;
    if (percent)
        *percent = false;
    const QVariant formula = firstValue(QStringLiteral("select FORMLARNO from ZOVO_DM_NSSB_FORMLARMX where BBID = ? and SSND = ? "
                                                       "and COLNAME = 'XH' and QCOLNMAE = ?"),
                                        {bbid, year, QString::number(line)});
    if (!formula.isValid())
        return {};
    // An indicator's column, or a select of it from the value table (a row
    // read as a whole, a rate turned into its fraction).
    QSqlQuery cols = core::DMSds->Conn->exec(QStringLiteral("select COLNAME, COLTYPE, lower(QCOLNMAE) from ZOVO_DM_NSSB_FORMLARMX "
                                                            "where BBID = ? and SSND = ? and FORMLARNO = ? and ((COLTYPE = 2 and SWZB = ?) "
                                                            "or (COLTYPE = 4 and lower(QQUERY) like ?))"),
                                             {bbid, year, formula, indicator, QStringLiteral("%swzbid=%1").arg(indicator)});
    while (cols.next()) {
        const QString source = cols.value(2).toString();
        if (source == column || (cols.value(1).toInt() == 4 && source == QStringLiteral("b.") + column))
            return cols.value(0).toString();
        if (cols.value(1).toInt() == 4 && source == column + QStringLiteral("/100.0")) {
            if (percent)
                *percent = true;
            return cols.value(0).toString();
        }
    }
    return {};
}

} // namespace returncells
